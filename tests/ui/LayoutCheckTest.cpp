// The check that a window's layout passes before the window exists, as the window itself runs
// it at its creation: the build's own skin passes, a tab without a page for each page the main
// window shows fails, and names are compared exactly (one letter in another case is another
// name). The build's skin check (tests/build/skin_check_build.py) holds every other fault of a
// skin against the same tables.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <functional>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "toolkit/Toolkit.h"
#include "ui/WindowLayouts.h"

namespace {

// What is done to the built layout before it is checked, and whether the window can use it.
struct LayoutCase {
    std::string what;
    std::function<void(CPaintManagerUI&)> spoil;
    bool usable;
};

void CheckCases(const wchar_t* layout, bool (*usable)(const CPaintManagerUI&), const std::vector<LayoutCase>& cases) {
    InitSkinForTests();
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        CPaintManagerUI pm;
        CDialogBuilder builder;
        ASSERT_TRUE(pm.AttachDialog(builder.Create(layout, nullptr, &pm)));
        if (c.spoil) c.spoil(pm);
        EXPECT_EQ(usable(pm), c.usable);
    }
}

// The name of one control in another case.
LayoutCase Recased(const wchar_t* name) {
    std::wstring other = name;
    other[0] = static_cast<wchar_t>(std::towupper(other[0]));
    return {"\"" + std::string(other.begin(), other.end()) + "\" for \"" + std::string(name, name + wcslen(name)) + "\"",
            [name, other](CPaintManagerUI& pm) {
                CControlUI* control = pm.FindControl(name);
                ASSERT_NE(control, nullptr) << "the skin has no control of that name";
                control->SetName(other);
            },
            false};
}

CTabLayoutUI* PagesOf(CPaintManagerUI& pm) { return pm.FindControlAs<CTabLayoutUI>(NameOf(MainControl::Tab)); }

}  // namespace

TEST(LayoutCheck, TheMainWindowNeedsAPageForEachOfItsPagesAndEachNameExactly) {
    std::vector<LayoutCase> cases = {
        {"the skin as built", nullptr, true},
        {"one page more than the window shows", [](CPaintManagerUI& pm) { PagesOf(pm)->Add(new CContainerUI); },
         true},
        {"the last page taken out",
         [](CPaintManagerUI& pm) {
             CTabLayoutUI* tab = PagesOf(pm);
             ASSERT_EQ(tab->GetCount(), static_cast<int>(MainPage::Count));
             tab->Remove(tab->GetItemAt(tab->GetCount() - 1));
         },
         false},
    };
    for (const wchar_t* name : {L"childpage_tab", L"path_edit", L"selected_path_btn", L"desktop_opt",
                                L"start_menu_opt", L"start_install_btn", L"progress_val", L"start_exe_btn",
                                L"close_btn", L"min_btn"})
        cases.push_back(Recased(name));
    CheckCases(kMainLayout, &HasMainWindowControls, cases);
}

TEST(LayoutCheck, EachBoxNeedsItsTextAndItsTwoButtonsExactly) {
    for (const wchar_t* layout : {kErrorBoxLayout, kSuccessBoxLayout}) {
        SCOPED_TRACE(std::string(layout, layout + wcslen(layout)));
        CheckCases(layout, &HasMessageBoxControls,
                   {{"the skin as built", nullptr, true}, Recased(L"content"), Recased(L"ok"), Recased(L"cancel")});
    }
    EXPECT_TRUE(CanBuildMessageBoxLayouts());
}
