/*
 * Names the layout files and tests whether a built layout has a size and the controls its window
 * needs. CanBuildMessageBoxLayouts builds each box layout into a temporary paint manager and
 * applies the same test that a box repeats on its own layout when it is created.
 */
#include "ui/WindowLayouts.h"

#include <memory>

const wchar_t kMainLayout[] = L"main.xml";
const wchar_t kErrorBoxLayout[] = L"msgbox_err.xml";
const wchar_t kSuccessBoxLayout[] = L"msgbox_success.xml";

namespace {

bool HasSize(const CPaintManagerUI& pm) {
    const SIZE size = pm.GetInitSize();
    return size.cx > 0 && size.cy > 0;
}

bool HasAll(const CPaintManagerUI& pm, std::initializer_list<const wchar_t*> names) {
    for (const wchar_t* name : names)
        if (!pm.FindControl(name)) return false;
    return true;
}

bool CanBuild(const wchar_t* layout, bool (*usable)(const CPaintManagerUI&)) {
    CPaintManagerUI pm;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(layout, nullptr, &pm);
    if (!pm.AttachDialog(root)) return false;
    return usable(pm);
}

}  // namespace

bool HasMainWindowControls(const CPaintManagerUI& pm) {
    // Controls that need a specific type are looked up by that type, the rest by name alone. One
    // missing control fails the whole layout.
    return HasSize(pm) && pm.FindControlAs<CTabLayoutUI>(L"childpage_tab") &&
           pm.FindControlAs<CEditUI>(L"path_edit") && pm.FindControlAs<COptionUI>(L"desktop_opt") &&
           pm.FindControlAs<COptionUI>(L"start_menu_opt") &&
           HasAll(pm, {L"selected_path_btn", L"start_install_btn", L"progress_val", L"start_exe_btn",
                       L"close_btn", L"min_btn"});
}

bool HasMessageBoxControls(const CPaintManagerUI& pm) {
    return HasSize(pm) && HasAll(pm, {L"content", L"ok", L"cancel"});
}

bool CanBuildMessageBoxLayouts() {
    return CanBuild(kErrorBoxLayout, &HasMessageBoxControls) &&
           CanBuild(kSuccessBoxLayout, &HasMessageBoxControls);
}
