// The layouts the installer's windows are built from, and what each must give its window:
// a size and the named controls the window's code works with. A skin that fails here would
// leave a window that nobody can see or close.
#pragma once

#include "toolkit/Toolkit.h"

extern const wchar_t kMainLayout[];
extern const wchar_t kErrorBoxLayout[];
extern const wchar_t kSuccessBoxLayout[];

// Whether the layout just attached to pm gives the main window / a message box what it needs.
bool HasMainWindowControls(const CPaintManagerUI& pm);
bool HasMessageBoxControls(const CPaintManagerUI& pm);

// Builds the message boxes' layouts once, without a window; false when one cannot be built
// (missing, not well-formed, no known control at its root) or lacks what a box needs. The
// main window checks its own layout while it is created (HasMainWindowControls).
bool CanBuildMessageBoxLayouts();
