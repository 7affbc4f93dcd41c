#pragma once
#include <windows.h>

// Lets a test driver in another process find a named control on screen; the driver's side is
// in the tests' window driver (tests/common/WindowDriver.h). It sends the registered message
// named by kControlLocatorMessageName to a toolkit window with wParam = a global atom holding
// the control's name and lParam = one of the queries below.
//   CONTROL_QUERY_TOP_LEFT      -> MAKELRESULT(left, top) of the control, screen coordinates
//   CONTROL_QUERY_BOTTOM_RIGHT  -> MAKELRESULT(right, bottom), screen coordinates (exclusive)
//   CONTROL_QUERY_STATE         -> CONTROL_STATE_* bits; 0 when no control has that name
//   CONTROL_QUERY_TEXT          -> a new global atom holding the control's text, which the
//                                  asker deletes; 0 when the text is empty, longer than an atom
//                                  can hold (255 characters) or there is no such control.
//                                  Atoms ignore case: a text equal to an atom that exists
//                                  already comes back in that atom's spelling.
#define kControlLocatorMessageName L"SkinToolkit.ControlLocator"

enum : LPARAM {
    CONTROL_QUERY_TOP_LEFT = 0,
    CONTROL_QUERY_BOTTOM_RIGHT = 1,
    CONTROL_QUERY_STATE = 2,
    CONTROL_QUERY_TEXT = 3,
};

enum : LRESULT {
    CONTROL_STATE_EXISTS = 0x1,
    CONTROL_STATE_VISIBLE = 0x2,  // visible with all its ancestors
    CONTROL_STATE_ENABLED = 0x4,
    CONTROL_STATE_SELECTED = 0x8,  // an option that is selected
    CONTROL_STATE_FOCUSED = 0x10,
};

UINT GetControlLocatorMessage();
