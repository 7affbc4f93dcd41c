// Hands the skin archive carried in the executable's resources to the toolkit.
#pragma once

#include <windows.h>

// Copies the "ZIPRES" 102 resource of the toolkit's resource module into a heap buffer that
// stays allocated for the rest of the process, and makes it the toolkit's resource archive.
// False when the resource is missing, unloadable or empty, when the copy cannot be allocated,
// or when the archive cannot give the main window's layout (wrong password, damaged or
// incomplete skin): without it no window could be shown.
bool LoadSkinArchive(const char* password);
