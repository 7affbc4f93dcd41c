#include "ui/WindowLayouts.h"

#include <algorithm>
#include <iterator>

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
const int kMainPages = static_cast<int>(MainPage::Count);
static_assert(kMainPages < 10, "one digit in the report of a tab short of pages");

bool Satisfies(const TRequiredControl& need, const CControlUI* found) {
    return found && (!need.kindName || found->IsKind(need.kind));
}

void IgnoreLack(const TRequiredControl&, const CControlUI*) {}

}  // namespace

bool CheckMainWindowControls(const CPaintManagerUI& pm, RequiredControlLack lack) {
    bool complete = true;
    for (const TMainControlRow& row : kMainWindowControls) {
        const CControlUI* found = pm.FindControl(row.control.name);
        if (!Satisfies(row.control, found)) {
            complete = false;
            lack(row.control, found);
        } else if (row.id == MainControl::Tab && ControlCast<CTabLayoutUI>(found)->GetCount() < kMainPages) {
            // A page the window shows would be missing: the tab lacks as one of too few pages.
            wchar_t kind[] = L"a TabLayout of ? pages";
            *std::find(std::begin(kind), std::end(kind), L'?') = static_cast<wchar_t>(L'0' + kMainPages);
            complete = false;
            lack({row.control.name, row.control.kind, kind}, found);
        }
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
