#include "ui/WindowLayouts.h"

#include <memory>

const wchar_t kMainLayout[] = L"main.xml";
const wchar_t kErrorBoxLayout[] = L"msgbox_err.xml";
const wchar_t kSuccessBoxLayout[] = L"msgbox_success.xml";

namespace {

// The kind is not looked at where kindName is null.
const TRequiredControl kMainWindowControls[] = {
    {L"childpage_tab", ControlKind::TabLayout, L"a TabLayout"},
    {L"path_edit", ControlKind::Edit, L"an Edit"},
    {L"desktop_opt", ControlKind::Option, L"an Option"},
    {L"start_menu_opt", ControlKind::Option, L"an Option"},
    {L"selected_path_btn", ControlKind::Button, nullptr},
    {L"start_install_btn", ControlKind::Button, nullptr},
    {L"progress_val", ControlKind::Button, nullptr},
    {L"start_exe_btn", ControlKind::Button, nullptr},
    {L"close_btn", ControlKind::Button, nullptr},
    {L"min_btn", ControlKind::Button, nullptr},
};

const TRequiredControl kMessageBoxControls[] = {
    {L"content", ControlKind::Label, nullptr},
    {L"ok", ControlKind::Button, nullptr},
    {L"cancel", ControlKind::Button, nullptr},
};

template <size_t N>
bool CheckControls(const CPaintManagerUI& pm, const TRequiredControl (&needs)[N], RequiredControlLack lack) {
    bool complete = true;
    for (const TRequiredControl& need : needs) {
        const CControlUI* found = pm.FindControl(need.name);
        if (found && (!need.kindName || found->IsKind(need.kind))) continue;
        complete = false;
        lack(need, found);
    }
    return complete;
}

void IgnoreLack(const TRequiredControl&, const CControlUI*) {}

bool CanBuild(const wchar_t* layout, bool (*usable)(const CPaintManagerUI&)) {
    CPaintManagerUI pm;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(layout, nullptr, &pm);
    if (!pm.AttachDialog(root)) return false;
    return usable(pm);
}

}  // namespace

bool CheckMainWindowControls(const CPaintManagerUI& pm, RequiredControlLack lack) {
    return CheckControls(pm, kMainWindowControls, lack);
}

bool CheckMessageBoxControls(const CPaintManagerUI& pm, RequiredControlLack lack) {
    return CheckControls(pm, kMessageBoxControls, lack);
}

bool HasWindowSize(const CPaintManagerUI& pm) {
    const SIZE size = pm.GetInitSize();
    return size.cx > 0 && size.cy > 0;
}

bool HasMainWindowControls(const CPaintManagerUI& pm) {
    return HasWindowSize(pm) && CheckMainWindowControls(pm, &IgnoreLack);
}

bool HasMessageBoxControls(const CPaintManagerUI& pm) {
    return HasWindowSize(pm) && CheckMessageBoxControls(pm, &IgnoreLack);
}

bool CanBuildMessageBoxLayouts() {
    return CanBuild(kErrorBoxLayout, &HasMessageBoxControls) &&
           CanBuild(kSuccessBoxLayout, &HasMessageBoxControls);
}
