// The layouts the installer's windows are built from, and what each must give its window:
// a size and the named controls the window's code works with. A skin that fails here would
// leave a window that nobody can see or close.
#pragma once

#include "toolkit/Toolkit.h"
#include "toolkit/base/FunctionRef.h"

extern const wchar_t kMainLayout[];
extern const wchar_t kErrorBoxLayout[];
extern const wchar_t kSuccessBoxLayout[];

// A control that a window's code works with: its name, and the kind it must be, named for
// reports ("an Edit"; `kindName` null: any control will do).
struct TRequiredControl {
    const wchar_t* name;
    ControlKind kind;
    const wchar_t* kindName;
};

// Each required control that the layout just attached to pm lacks goes to `lack`, with the
// control of that name when there is one of another kind (null when there is none).
using RequiredControlLack = FunctionRef<void(const TRequiredControl& need, const CControlUI* found)>;
bool CheckMainWindowControls(const CPaintManagerUI& pm, RequiredControlLack lack);
bool CheckMessageBoxControls(const CPaintManagerUI& pm, RequiredControlLack lack);
// Whether the layout gave its window a size (both sides above 0).
bool HasWindowSize(const CPaintManagerUI& pm);

// Whether the layout just attached to pm gives the main window / a message box what it needs.
bool HasMainWindowControls(const CPaintManagerUI& pm);
bool HasMessageBoxControls(const CPaintManagerUI& pm);

// Builds the message boxes' layouts once, without a window; false when one cannot be built
// (missing, not well-formed, no known control at its root) or lacks what a box needs. The
// main window checks its own layout while it is created (HasMainWindowControls).
bool CanBuildMessageBoxLayouts();
