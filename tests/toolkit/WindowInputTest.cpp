/*
 * Drives one skinned window with mouse and keyboard input as well as direct calls, and compares
 * the recorded notifications and control states with what each action should cause. Most tests
 * share a fixture that shows the sample layout at a fixed screen position and pumps messages on
 * the test's own thread, so nothing posted is handled until a test pumps. The usual path is to
 * take a control's screen point, send input, pump until the expected record appears, then check
 * the counts. Tests about the time before the first picture create their own window instead,
 * because the fixture has already pumped past it.
 */
#include "GuiTestEnvironment.h"
#include "MessagePump.h"
#include "TestWindow.h"
#include "WindowDriver.h"
#include <commctrl.h>

#include <memory>
#include <string>

namespace {

class WindowInput : public GuiTest {
protected:
    // Shows the window, moves it to (60, 50) and brings it to the foreground so that typed keys
    // can reach it. The driver test adds these same two offsets to client positions, so moving the
    // window means changing that test too.
    void SetUp() override {
        GuiTest::SetUp();
        wnd = std::make_unique<CTestWindow>(L"sample.xml");
        ASSERT_TRUE(wnd->CreateAndWait());
        ASSERT_NE(wnd->m_pm.GetRoot(), nullptr);
        ::SetWindowPos(wnd->GetHWND(), nullptr, 60, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ::SetForegroundWindow(wnd->GetHWND());
        PumpFor(150);
        // Start each test with the mouse away from the window.
        MoveMouseTo({1200, 1000});
    }
    void TearDown() override {
        // A test may have closed the window already, hence the IsWindow check. The object is
        // released only after the pump, so messages left over from the destruction still find it
        // alive.
        if (wnd && ::IsWindow(wnd->GetHWND())) ::DestroyWindow(wnd->GetHWND());
        PumpFor(50);
        wnd.reset();
        GuiTest::TearDown();
    }
    // Screen point at a control's centre, shifted by dx and dy. An unknown name gives just (dx,
    // dy), because CenterOf then returns (0, 0), so a misspelt name sends the input elsewhere
    // instead of failing here.
    POINT Inside(const wchar_t* name, int dx = 0, int dy = 0) {
        POINT pt = wnd->CenterOf(name);
        return {pt.x + dx, pt.y + dy};
    }
    std::unique_ptr<CTestWindow> wnd;
};

TEST_F(WindowInput, LayoutSizesTheWindowAndSendsWindowInitOnce) {
    RECT rc;
    ::GetWindowRect(wnd->GetHWND(), &rc);
    // CreateAndWait asks for a zero size, so 600 by 400 can come only from the layout.
    EXPECT_EQ(rc.right - rc.left, 600);
    EXPECT_EQ(rc.bottom - rc.top, 400);
    ASSERT_EQ(wnd->Count(kNotifyWindowInit), 1);
    EXPECT_EQ(wnd->m_records.front().type, kNotifyWindowInit);  // nothing reached the window before it
    EXPECT_EQ(wnd->m_records.front().pSender, wnd->m_pm.GetRoot());
    // Later layouts and paints send no second one.
    ::SetWindowPos(wnd->GetHWND(), nullptr, 0, 0, 500, 350, SWP_NOMOVE | SWP_NOZORDER);
    ::InvalidateRect(wnd->GetHWND(), nullptr, FALSE);
    ::UpdateWindow(wnd->GetHWND());
    wnd->m_pm.NeedUpdate();
    PumpFor(200);
    EXPECT_EQ(wnd->Count(kNotifyWindowInit), 1);
    // The window has no frame and the root starts at the client origin, so its right edge equals
    // the new window width of 500.
    EXPECT_EQ(wnd->m_pm.FindControl(L"root")->GetPos().right, 500);
}

TEST_F(WindowInput, RealClickOnAButtonGivesExactlyOneClick) {
    ClickAt(Inside(L"start_install_btn"));
    PumpUntil([&] { return wnd->Count(kNotifyClick) > 0; }, 2000);
    // The wait above ends at the first click; this extra time lets a wrongly sent second one
    // arrive before the exact count is checked.
    PumpFor(200);
    EXPECT_EQ(wnd->Count(kNotifyClick), 1);
    EXPECT_EQ(wnd->Count(kNotifyClick, L"start_install_btn"), 1);
}

TEST_F(WindowInput, PressAndReleaseMustBothBeOverTheSameButton) {
    struct Case {
        const char* what;
        const wchar_t* press;
        const wchar_t* release;
        int clicks;
    } cases[] = {
        {"press and release on the button", L"selected_path_btn", L"selected_path_btn", 1},
        {"released off the button", L"selected_path_btn", L"intro", 0},
        {"pressed off the button", L"intro", L"selected_path_btn", 0},
        {"released over another button", L"selected_path_btn", L"start_install_btn", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wnd->m_records.clear();
        PressAt(Inside(c.press));
        ReleaseAt(Inside(c.release));
        // A fixed time, because three of the four cases expect no click and so have no event to
        // wait for.
        PumpFor(150);
        EXPECT_EQ(wnd->Count(kNotifyClick), c.clicks);
    }
}

TEST_F(WindowInput, DoubleClickGivesTwoClicks) {
    const POINT pt = Inside(L"start_install_btn");
    MoveMouseTo(pt);
    INPUT in[4] = {};
    for (INPUT& i : in) i.type = INPUT_MOUSE;
    // Down, up, down, up go out in a single SendInput call, which keeps other input from slipping
    // in between and leaves no delay that could turn the pair into two separate single clicks.
    in[0].mi.dwFlags = in[2].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = in[3].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(4, in, sizeof in[0]);
    PumpUntil([&] { return wnd->Count(kNotifyClick) >= 2; }, 2000);
    PumpFor(150);
    EXPECT_EQ(wnd->Count(kNotifyClick, L"start_install_btn"), 2);
}

TEST_F(WindowInput, DisabledAndHiddenButtonsGiveNoClick) {
    CControlUI* btn = wnd->m_pm.FindControl(L"start_install_btn");
    // Taken while the button is still visible and reused below, so that the clicks keep hitting
    // the same spot after it is hidden.
    const POINT where = Inside(L"start_install_btn");
    // Input is handled in order: once a later click on another button has arrived, a click
    // on the first one would have arrived before it.
    auto clickThenMark = [&](int marks) {
        // The records are not cleared in this test, so marks is a running total: 1 after the first
        // round and 2 after the second.
        ClickAt(where);
        ClickAt(Inside(L"selected_path_btn"));
        return PumpUntil([&] { return wnd->Count(kNotifyClick, L"selected_path_btn") >= marks; }, 10000);
    };
    btn->SetEnabled(false);
    ASSERT_TRUE(clickThenMark(1));
    EXPECT_EQ(wnd->Count(kNotifyClick, L"start_install_btn"), 0) << "disabled";
    btn->SetEnabled(true);
    // The spacers beside the button would take its place and the click once it is hidden:
    // let the mouse pass through them, so only the hidden button itself stands there.
    auto* row = static_cast<CContainerUI*>(btn->GetParent());
    ASSERT_NE(row, nullptr);
    for (int i = 0; i < row->GetCount(); ++i)
        if (row->GetItemAt(i) != btn) row->GetItemAt(i)->SetMouseEnabled(false);
    btn->SetVisible(false);
    ASSERT_TRUE(clickThenMark(2));
    EXPECT_EQ(wnd->Count(kNotifyClick, L"start_install_btn"), 0) << "hidden";
    btn->SetVisible(true);
    ClickAt(where);
    EXPECT_TRUE(PumpUntil([&] { return wnd->Count(kNotifyClick, L"start_install_btn") > 0; }, 10000));
    // Still counted from the start of the test, so exactly 1 also shows that neither the disabled
    // nor the hidden round added a late click.
    EXPECT_EQ(wnd->Count(kNotifyClick, L"start_install_btn"), 1);
}

TEST_F(WindowInput, OptionsToggleAndGroupsActAsRadioButtons) {
    auto* desktop = wnd->m_pm.FindControlAs<COptionUI>(L"desktop_opt");
    auto* menu = wnd->m_pm.FindControlAs<COptionUI>(L"start_menu_opt");
    ASSERT_TRUE(desktop && menu);
    ASSERT_TRUE(desktop->IsSelected());
    ASSERT_FALSE(menu->IsSelected());
    ClickAt(Inside(L"desktop_opt"));
    PumpUntil([&] { return wnd->Count(kNotifyClick) > 0; }, 2000);
    // The option starts selected, so the first click clears it and the second sets it again.
    EXPECT_FALSE(desktop->IsSelected());
    EXPECT_EQ(wnd->Count(kNotifySelectChanged, L"desktop_opt"), 1);
    EXPECT_EQ(wnd->Count(kNotifyClick, L"desktop_opt"), 1);
    ClickAt(Inside(L"desktop_opt"));
    PumpUntil([&] { return wnd->Count(kNotifyClick) > 1; }, 2000);
    EXPECT_TRUE(desktop->IsSelected());

    desktop->SetGroup(L"g");
    menu->SetGroup(L"g");
    // Selecting from code must follow the group rule too: menu becomes selected and desktop, which
    // was selected until now, is cleared without a click.
    menu->Selected(true);
    EXPECT_FALSE(desktop->IsSelected());
    ClickAt(Inside(L"desktop_opt"));
    PumpUntil([&] { return wnd->Count(kNotifyClick) > 2; }, 2000);
    EXPECT_TRUE(desktop->IsSelected());
    EXPECT_FALSE(menu->IsSelected());
    ClickAt(Inside(L"desktop_opt"));  // a selected radio stays selected
    PumpUntil([&] { return wnd->Count(kNotifyClick) > 3; }, 2000);
    EXPECT_TRUE(desktop->IsSelected());
}

TEST_F(WindowInput, HoverMakesAButtonHotAndLeavingClearsIt) {
    auto* btn = wnd->m_pm.FindControlAs<CButtonUI>(L"start_install_btn");
    ASSERT_NE(btn, nullptr);
    MoveMouseTo(Inside(L"start_install_btn"));
    PumpUntil([&] { return btn->IsHot(); }, 1000);
    EXPECT_TRUE(btn->IsHot());
    EXPECT_EQ(wnd->m_pm.GetHot(), btn);
    MoveMouseTo(Inside(L"intro"));
    PumpUntil([&] { return !btn->IsHot(); }, 1000);
    EXPECT_FALSE(btn->IsHot());
}

TEST_F(WindowInput, CaptionBandDragsExceptOnButtons) {
    struct Case {
        const wchar_t* control;
        int dx, dy;
        LRESULT expected;
    } cases[] = {
        {L"title", 0, 0, HTCAPTION},                                 // a label in the band
        {L"close_btn", 0, 0, HTCLIENT},                              // a button in the band
        {L"min_btn", 0, 0, HTCLIENT},   {L"intro", 0, 0, HTCLIENT},  // a label below the band
        {L"title", 0, 19, HTCAPTION},  // last row of the band (title spans 0..40)
        {L"title", 0, 20, HTCLIENT},   // first row below it
    };
    for (const Case& c : cases) {
        // The title spans rows 0 to 40, so its centre is row 20: dy 19 asks about row 39, the last
        // one inside, and dy 20 about row 40, the first one outside.
        const POINT pt = Inside(c.control, c.dx, c.dy);
        // WM_NCHITTEST takes screen coordinates, which is what Inside returns. Sending it directly
        // gets the answer without moving the mouse or starting a drag.
        EXPECT_EQ(::SendMessageW(wnd->GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)), c.expected)
            << std::wstring(c.control).size() << " " << c.dy;
    }
}

TEST_F(WindowInput, FindControlByPointAndByName) {
    // FindControl by point expects client coordinates, so the centre is worked out here from
    // GetPos; Inside would give a screen point, off by the window's position.
    auto client = [&](const wchar_t* name) {
        const RECT& rc = wnd->m_pm.FindControl(name)->GetPos();
        return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    };
    EXPECT_EQ(wnd->m_pm.FindControl(client(L"start_install_btn"))->GetName(), L"start_install_btn");
    EXPECT_EQ(wnd->m_pm.FindControl(client(L"close_btn"))->GetName(), L"close_btn");
    // The panel floats on top but takes no hits; the page below it answers.
    const RECT& panel = wnd->m_pm.FindControl(L"panel")->GetPos();
    CControlUI* below = wnd->m_pm.FindControl(POINT{panel.left + 5, panel.top + 5});
    ASSERT_NE(below, nullptr);
    EXPECT_NE(below->GetName(), L"panel");
    EXPECT_EQ(wnd->m_pm.FindControl(L"no_such_control"), nullptr);
    // The control exists but has another type, which must give null just as a missing name does.
    EXPECT_EQ(wnd->m_pm.FindControlAs<CTabLayoutUI>(L"path_edit"), nullptr);
    EXPECT_NE(wnd->m_pm.FindControlAs<CEditUI>(L"path_edit"), nullptr);
}

TEST_F(WindowInput, ADriverFindsControlsOnScreenByName) {
    RECT rc;
    LRESULT state = 0;
    ASSERT_TRUE(QueryControlRect(wnd->GetHWND(), L"start_install_btn", rc, &state));
    const RECT& pos = wnd->m_pm.FindControl(L"start_install_btn")->GetPos();
    // Without a frame the client origin is the window's corner, so screen and client positions
    // differ by exactly the (60, 50) set in SetUp.
    EXPECT_EQ(rc.left, pos.left + 60);
    EXPECT_EQ(rc.top, pos.top + 50);
    EXPECT_EQ(rc.right - rc.left, pos.right - pos.left);
    EXPECT_EQ(state & (CONTROL_STATE_VISIBLE | CONTROL_STATE_ENABLED),
              CONTROL_STATE_VISIBLE | CONTROL_STATE_ENABLED);
    // A control on a hidden page is still found and the query succeeds; only the state bits tell
    // that it is not visible.
    ASSERT_TRUE(QueryControlRect(wnd->GetHWND(), L"start_exe_btn", rc, &state));
    EXPECT_EQ(state & CONTROL_STATE_VISIBLE, 0);  // on a page that is not shown
    ASSERT_TRUE(QueryControlRect(wnd->GetHWND(), L"desktop_opt", rc, &state));
    EXPECT_NE(state & CONTROL_STATE_SELECTED, 0);
    EXPECT_FALSE(QueryControlRect(wnd->GetHWND(), L"no_such_control", rc, &state));
    // state held the selected bit from the query before, so zero here shows that a failed query
    // overwrites it.
    EXPECT_EQ(state, 0);

    std::wstring text;
    ASSERT_TRUE(QueryControlText(wnd->GetHWND(), L"title", text));
    EXPECT_EQ(text, L"安装向导-示例窗口");
    ASSERT_TRUE(QueryControlText(wnd->GetHWND(), L"path_edit", text));
    EXPECT_EQ(text, L"C:\\kavro");  // read from the native field
    ASSERT_TRUE(QueryControlText(wnd->GetHWND(), L"disc", text));
    // A control without text succeeds with an empty string, while an unknown name fails, so
    // callers can tell the two apart.
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(QueryControlText(wnd->GetHWND(), L"no_such_control", text));
}

TEST_F(WindowInput, EditIsANativeFieldThatReportsEveryChange) {
    auto* edit = wnd->m_pm.FindControlAs<CEditUI>(L"path_edit");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(edit->GetNativeWindow(), nullptr);
    EXPECT_TRUE(::IsWindowVisible(edit->GetNativeWindow()));
    EXPECT_EQ(edit->GetText(), L"C:\\kavro");
    wnd->m_records.clear();
    edit->SetText(L"D:\\Games\\kavro");
    // No messages are pumped between SetText and this check, so the notification has to be sent
    // from within the call, and only once.
    EXPECT_EQ(wnd->Count(kNotifyTextChanged, L"path_edit"), 1);
    EXPECT_EQ(edit->GetText(), L"D:\\Games\\kavro");

    // Typed keys go into the field and each one reports a change.
    ClickAt(Inside(L"path_edit"));
    PumpUntil([&] { return ::GetFocus() == edit->GetNativeWindow(); }, 1000);
    ASSERT_EQ(::GetFocus(), edit->GetNativeWindow());
    EXPECT_EQ(wnd->m_pm.GetFocus(), edit);
    wnd->m_records.clear();
    // End moves the caret behind the existing text first, so the two letters are appended. They
    // are sent as key codes without Shift and therefore arrive as a lower-case "xy".
    TypeKeys({VK_END, 'X', 'Y'});
    PumpUntil([&] { return wnd->Count(kNotifyTextChanged) >= 2; }, 1000);
    EXPECT_EQ(edit->GetText(), L"D:\\Games\\kavroxy");
    EXPECT_EQ(wnd->Count(kNotifyTextChanged, L"path_edit"), 2);

    // Enter typed into the field reaches the window, which decides what it means.
    TypeKeys({VK_RETURN});
    PumpFor(100);
    EXPECT_EQ(wnd->m_returnKeys, 1);
    EXPECT_EQ(edit->GetText(), L"D:\\Games\\kavroxy");
}

// A window's edits get their native fields after its first picture; a user who reaches a
// field before that (a click or Tab handled ahead of the paint) gets it at once, focused, with
// the text, and keeps that one.
class EditBeforeFirstPicture : public GuiTest {};

TEST_F(EditBeforeFirstPicture, ReachingTheFieldMakesItsNativeWindowAtOnce) {
    CTestWindow wnd(L"sample.xml");
    // CreateAndWait would pump messages and could let the first picture happen, so the window is
    // only created here. UpdateLayout then places the controls without waiting for a paint.
    ASSERT_TRUE(wnd.Create(nullptr, L"toolkit test", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, 0));
    ::SetForegroundWindow(wnd.GetHWND());
    wnd.m_pm.UpdateLayout();
    auto* edit = wnd.m_pm.FindControlAs<CEditUI>(L"path_edit");
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(edit->GetNativeWindow(), nullptr);
    wnd.m_pm.SetFocus(edit);
    const HWND field = edit->GetNativeWindow();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(::IsWindowVisible(field));
    EXPECT_EQ(::GetFocus(), field);
    wchar_t text[64] = {};
    ::GetWindowTextW(field, text, 64);
    EXPECT_STREQ(text, L"C:\\kavro");
    // Lets the first picture take place; the handle must be the same afterwards, or a user's focus
    // and typing would be lost with the replaced field.
    PumpFor(200);
    EXPECT_EQ(edit->GetNativeWindow(), field);
    ::DestroyWindow(wnd.GetHWND());
    PumpFor(20);
}

// Carries the wanted owner into the enumeration callback and the window found back out, through
// its single LPARAM.
struct TooltipSearch {
    HWND owner, found;
};

// Matches on both window class and owner, since other windows of the thread may have tooltips of
// their own. TRUE continues the enumeration and FALSE ends it at the first match.
BOOL CALLBACK FindTooltip(HWND h, LPARAM lp) {
    auto* s = reinterpret_cast<TooltipSearch*>(lp);
    wchar_t cls[64] = {};
    ::GetClassNameW(h, cls, 64);
    if (_wcsicmp(cls, TOOLTIPS_CLASSW) != 0 || ::GetWindow(h, GW_OWNER) != s->owner) return TRUE;
    s->found = h;
    return FALSE;
}

// The tooltip control that the toolkit made for `owner`, or null.
HWND TooltipOf(HWND owner) {
    // found starts as null and stays so when nothing matches. Only this thread's windows are
    // searched, which suffices because the tests create their windows on the same thread.
    TooltipSearch search = {owner, nullptr};
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindTooltip, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The text of the tooltip control's tool for a child window; "<none>" when it has none.
std::wstring ChildTipText(HWND tooltip, HWND child) {
    const int count = static_cast<int>(::SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[1024] = {};
        TOOLINFOW ti = {};
        // This size leaves out the structure's last field, so older versions of the common
        // controls, which reject the full size, accept it as well.
        ti.cbSize = TTTOOLINFOW_V2_SIZE;
        ti.lpszText = text;
        if (!::SendMessageW(tooltip, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&ti))) continue;
        // With TTF_IDISHWND set, uId holds a window handle; without it, uId is a plain number that
        // could equal the handle by chance, so the flag is tested first.
        if ((ti.uFlags & TTF_IDISHWND) && ti.uId == reinterpret_cast<UINT_PTR>(child)) return text;
    }
    return L"<none>";
}

// The tooltip control is made after the first picture, which does not need it; a field's tip
// set before that is there once it is made, and later changes reach it.
class WindowTooltips : public GuiTest {};

TEST_F(WindowTooltips, MadeAfterTheFirstPictureWithTheTipsSetBefore) {
    CTestWindow wnd(L"sample.xml", L"ToolkitTooltipTestWindow");
    // A value that TooltipOf does not return: if the hook never ran, the null check below would
    // fail instead of passing unnoticed.
    HWND atInit = reinterpret_cast<HWND>(-1);
    wnd.m_onNotify = [&](TNotifyUI& msg) {
        if (msg.sType != kNotifyWindowInit) return;
        atInit = TooltipOf(wnd.GetHWND());
        wnd.m_pm.FindControl(L"path_edit")->SetToolTip(L"D:\\kavro");
    };
    ASSERT_TRUE(wnd.CreateAndWait());
    EXPECT_EQ(atInit, nullptr) << "the tooltip control was made before the first picture";
    ASSERT_TRUE(PumpUntil([&] { return TooltipOf(wnd.GetHWND()) != nullptr; }, 3000));
    const HWND tooltip = TooltipOf(wnd.GetHWND());
    auto* edit = wnd.m_pm.FindControlAs<CEditUI>(L"path_edit");
    ASSERT_TRUE(edit && edit->GetNativeWindow());
    EXPECT_EQ(ChildTipText(tooltip, edit->GetNativeWindow()), L"D:\\kavro");
    edit->SetToolTip(L"E:\\games");
    EXPECT_EQ(ChildTipText(tooltip, edit->GetNativeWindow()), L"E:\\games");
    edit->SetToolTip(L"");
    EXPECT_EQ(ChildTipText(tooltip, edit->GetNativeWindow()), L"<none>");
    ::DestroyWindow(wnd.GetHWND());
    PumpFor(50);
}

TEST_F(WindowInput, EditOnAHiddenPageHidesItsNativeField) {
    auto* edit = wnd->m_pm.FindControlAs<CEditUI>(L"path_edit");
    auto* tab = wnd->m_pm.FindControlAs<CTabLayoutUI>(L"childpage_tab");
    ASSERT_TRUE(edit && tab);
    wnd->m_records.clear();
    ASSERT_TRUE(tab->SelectItem(1));
    // Checked before any pumping, so SelectItem itself must send the notification, with the new
    // page's index in wParam.
    EXPECT_EQ(wnd->Count(kNotifyTabSelect), 1);
    EXPECT_EQ(wnd->m_records.back().wParam, 1u);
    EXPECT_EQ(wnd->m_records.back().lParam, 0);
    EXPECT_EQ(tab->GetCurSel(), 1);
    PumpFor(100);
    EXPECT_FALSE(::IsWindowVisible(edit->GetNativeWindow()));
    ASSERT_TRUE(tab->SelectItem(0));
    PumpFor(100);
    EXPECT_TRUE(::IsWindowVisible(edit->GetNativeWindow()));
    // Selecting the page already shown changes nothing and sends nothing.
    wnd->m_records.clear();
    // Returns true although nothing changes: the result tells that the page is shown, not that it
    // was switched.
    EXPECT_TRUE(tab->SelectItem(0));
    EXPECT_EQ(wnd->Count(kNotifyTabSelect), 0);
}

TEST_F(WindowInput, ProgressFillFollowsItsRelativePlacement) {
    auto* tab = wnd->m_pm.FindControlAs<CTabLayoutUI>(L"childpage_tab");
    CControlUI* fill = wnd->m_pm.FindControl(L"progress_val");
    CControlUI* track = wnd->m_pm.FindControl(L"progress_track");
    ASSERT_TRUE(tab && fill && track);
    // The progress bar is on the second page, so that page is shown and laid out before the track
    // is measured.
    tab->SelectItem(1);
    PumpFor(100);
    const RECT t = track->GetPos();
    const long width = t.right - t.left;
    ASSERT_GT(width, 0);
    for (int tag : {1, 6, 51, 96, 100}) {
        fill->SetRelativePos(0.f, 0.f, static_cast<float>(tag) / 100.f, 1.f);
        ::UpdateWindow(wnd->GetHWND());
        PumpFor(30);
        EXPECT_EQ(fill->GetPos().left, t.left) << tag;
        // The right edge is rounded to the nearest pixel, not cut off: a track 333 wide at tag 51
        // gives (16983 + 50) / 100 = 170, where plain division would give 169.
        EXPECT_EQ(fill->GetPos().right - t.left, (width * tag + 50) / 100) << tag;
        EXPECT_EQ(fill->GetPos().top, t.top) << tag;
        EXPECT_EQ(fill->GetPos().bottom, t.bottom) << tag;
    }
}

}  // namespace
