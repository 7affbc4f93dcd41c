/*
 * Finds the window by class and title, then restores and raises it.
 */
#include "app/HandOver.h"

#include "install/ProductNames.h"

HWND FindRunningInstallerWindow() { return ::FindWindowW(kMainWindowClass, kMainWindowTitle); }

// Dropping topmost leaves it above all ordinary windows.
void BringInstallerWindowToFront(HWND window) {
    ::ShowWindow(window, SW_RESTORE);
    ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}
