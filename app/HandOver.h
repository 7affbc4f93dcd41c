// A second copy of the installer hands over to the first one: it brings the first copy's
// main window back (also from hidden or minimised) in front of the other windows.
#pragma once

#include <windows.h>

// The running installer's main window, or null. Message boxes carry the same title under
// other class names, so only a main window matches.
HWND FindRunningInstallerWindow();

// Restores the window and raises it in front without leaving it topmost.
void BringInstallerWindowToFront(HWND window);
