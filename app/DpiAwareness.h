#pragma once

// How the process told the system that it draws for the display's scale itself.
enum class EDpiAwareness {
    Unaware,       // nothing was accepted: the system stretches the windows
    System,        // the primary display's scale, fixed at start
    PerMonitor,    // each monitor's scale, with WM_DPICHANGED on a move
    PerMonitorV2,  // the same, the system also scaling the non-client parts and dialogs
};

// Declares the process aware of the display scale, the best level the system knows: every
// entry point is looked up at run time, so that each supported Windows starts. Must come before
// the first window exists. The result is the level the process then has, as the system tells
// it where it can.
EDpiAwareness DeclareDpiAwareness();
