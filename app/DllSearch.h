// Keeps planted DLLs out of the process: the installer usually runs from a downloads folder,
// where anyone may have dropped a DLL named like a system one.
#pragma once

#include <windows.h>

// Restricts the search of every later load to the system folder. Resolved at run time, since
// Windows 7 without its loader update lacks SetDefaultDllDirectories; the application folder
// and the current directory then at least leave the search through SetDllDirectoryW("").
// True when the system-folder-only search is in force.
bool RestrictDllSearchToSystemFolder();
