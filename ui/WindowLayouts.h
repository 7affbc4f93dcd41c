// The layouts the installer's windows are built from, and what each must give its window:
// a size and the named controls the window's code works with. A skin that fails here would
// leave a window that nobody can see or close. The windows check their layouts with these
// tables when they are created, and the build's skin check holds every skin against them.
#pragma once

#include <cstddef>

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

// The pages of the main window's "childpage_tab", by name: their order is the order of the
// tab's pages in the skin, and Count, last, how many the tab must hold.
enum class MainPage { Setup, Progress, Finished, Count };

// The main window's controls that its code works with, by id. The window binds each id to
// the control of its row's name once, at "windowinit", and dispatches clicks by id.
enum class MainControl {
    Tab,
    MinButton,
    CloseButton,
    PathEdit,         // MainPage::Setup
    BrowseButton,     // MainPage::Setup
    DesktopOption,    // MainPage::Setup
    StartMenuOption,  // MainPage::Setup
    InstallButton,    // MainPage::Setup
    Progress,         // MainPage::Progress
    StartButton,      // MainPage::Finished
    Count
};

// One row for each MainControl, in its order.
struct TMainControlRow {
    MainControl id;
    TRequiredControl control;
    // Whether Enter with the focus on it starts the install.
    bool bEnterStarts;
};
// The kind is not looked at where kindName is null.
// clang-format off
inline constexpr TMainControlRow kMainWindowControls[] = {
    {MainControl::Tab,             {L"childpage_tab",     ControlKind::TabLayout, L"a TabLayout"},                false},
    {MainControl::MinButton,       {L"min_btn",           ControlKind::Button,    nullptr},                       false},
    {MainControl::CloseButton,     {L"close_btn",         ControlKind::Button,    nullptr},                       false},
    {MainControl::PathEdit,        {L"path_edit",         ControlKind::Edit,      L"an Edit"},                    true},
    {MainControl::BrowseButton,    {L"selected_path_btn", ControlKind::Button,    nullptr},                       false},
    {MainControl::DesktopOption,   {L"desktop_opt",       ControlKind::Option,    L"an Option"},                  false},
    {MainControl::StartMenuOption, {L"start_menu_opt",    ControlKind::Option,    L"an Option"},                  false},
    {MainControl::InstallButton,   {L"start_install_btn", ControlKind::Button,    nullptr},                       true},
    {MainControl::Progress,        {L"progress_val",      ControlKind::Button,    nullptr},                       false},
    {MainControl::StartButton,     {L"start_exe_btn",     ControlKind::Button,    nullptr},                       false},
};
// clang-format on

// The controls of a message box, by id, and one row for each, in this order, with the result
// a click on it closes the box with (0: a click does nothing).
enum class BoxControl { Content, Ok, Cancel, Count };
struct TBoxControlRow {
    BoxControl id;
    TRequiredControl control;
    unsigned nClickResult;
};
inline constexpr TBoxControlRow kMessageBoxControls[] = {
    {BoxControl::Content, {L"content", ControlKind::Label, nullptr}, 0},
    {BoxControl::Ok, {L"ok", ControlKind::Button, nullptr}, IDOK},
    {BoxControl::Cancel, {L"cancel", ControlKind::Button, nullptr}, IDCANCEL},
};

// The name in the layout of a control of the tables above.
constexpr const wchar_t* NameOf(MainControl id) { return kMainWindowControls[static_cast<size_t>(id)].control.name; }
constexpr const wchar_t* NameOf(BoxControl id) { return kMessageBoxControls[static_cast<size_t>(id)].control.name; }

// Each required control that the layout just attached to pm lacks goes to `lack`, with the
// control of that name when there is one of another kind (null when there is none). The main
// window's tab counts as lacking also when it holds fewer pages than MainPage names.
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
