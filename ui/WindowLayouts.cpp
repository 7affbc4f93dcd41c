#include "ui/WindowLayouts.h"

const wchar_t kMainLayout[] = L"main.xml";
const wchar_t kErrorBoxLayout[] = L"msgbox_err.xml";
const wchar_t kSuccessBoxLayout[] = L"msgbox_success.xml";

namespace {

template <class Row, size_t N>
constexpr bool RowsInIdOrder(const Row (&rows)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (static_cast<size_t>(rows[i].id) != i) return false;
    return true;
}
static_assert(RowsInIdOrder(kMainWindowControls), "one row per MainControl, in its order");
static_assert(RowsInIdOrder(kMessageBoxControls), "one row per BoxControl, in its order");
static_assert(static_cast<int>(MainPage::Count) == 3, "the tab's kind in kMainWindowControls names its pages");

bool Satisfies(const TRequiredControl& need, const CControlUI* found) {
    return found && (!need.kindName || found->IsKind(need.kind));
}

void IgnoreLack(const TRequiredControl&, const CControlUI*) {}

}  // namespace

bool CheckMainWindowControls(const CPaintManagerUI& pm, RequiredControlLack lack) {
    bool complete = true;
    for (const TMainControlRow& row : kMainWindowControls) {
        const CControlUI* found = pm.FindControl(row.control.name);
        bool ok = Satisfies(row.control, found);
        if (ok && row.id == MainControl::Tab)
            ok = ControlCast<CTabLayoutUI>(found)->GetCount() >= static_cast<int>(MainPage::Count);
        if (ok) continue;
        complete = false;
        lack(row.control, found);
    }
    return complete;
}

bool CheckMessageBoxControls(const CPaintManagerUI& pm, RequiredControlLack lack) {
    bool complete = true;
    for (const TBoxControlRow& row : kMessageBoxControls) {
        const CControlUI* found = pm.FindControl(row.control.name);
        if (Satisfies(row.control, found)) continue;
        complete = false;
        lack(row.control, found);
    }
    return complete;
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
    return CSkinnedWindow::CanBuildLayout(kErrorBoxLayout, &HasMessageBoxControls) &&
           CSkinnedWindow::CanBuildLayout(kSuccessBoxLayout, &HasMessageBoxControls);
}
