// The main window's run: create, centre, run the modal loop until the user has closed the
// window, then tear down in order (COM, then the window object with its workers).
#pragma once

#include <windows.h>

class CComInitialization;
class CTeardownWatchdog;

// Returns true when the window was closed while an install worker may still have been
// running: it has then been ended where it stood, and the caller must end the process without
// the normal exit sequence (the watchdog is already armed and ends it should the teardown
// stall). Returns false at once, with no window, when the skin's layouts cannot be built.
bool RunMainWindow(HINSTANCE hInstance, CComInitialization& com, CTeardownWatchdog& watchdog);

// How long the teardown after an abandoned install may take before the watchdog ends the
// process.
const DWORD kAbandonedTeardownLimitMs = 2000;
