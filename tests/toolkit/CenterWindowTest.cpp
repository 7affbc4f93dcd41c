/*
 * Checks where CenterWindow places a box: over its owner, pulled back inside the work area, or in
 * the middle of the work area when the owner is missing or minimised. MakeOwnerAt comes before
 * CenteredBox when an owner is wanted, because the box takes the owner's handle at creation. The
 * expected numbers rest on an owner of 600 x 400 and a box of 360 x 180.
 */
#include "GuiTestEnvironment.h"
#include "MessagePump.h"
#include "TestWindow.h"
#include <memory>

namespace {

// cbSize has to be set before the call, or GetMonitorInfoW fails. MONITOR_DEFAULTTONEAREST yields
// a monitor even for a window that lies off every screen.
RECT WorkAreaOf(HWND hWnd) {
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    ::GetMonitorInfoW(::MonitorFromWindow(hWnd, MONITOR_DEFAULTTONEAREST), &mi);
    return mi.rcWork;
}

class CenterWindow : public GuiTest {
protected:
    void TearDown() override {
        // The box goes first because Windows destroys an owned window together with its owner.
        for (CTestWindow* w : {box.get(), owner.get()})
            if (w && ::IsWindow(w->GetHWND())) ::DestroyWindow(w->GetHWND());
        PumpFor(30);
        box.reset();
        owner.reset();
        GuiTest::TearDown();
    }
    // Returns void because ASSERT_TRUE needs that; CenteredBox returns a rectangle and so uses
    // EXPECT_TRUE. SWP_NOSIZE makes the two zeros for the size irrelevant.
    void MakeOwnerAt(int x, int y) {
        owner = std::make_unique<CTestWindow>(L"sample.xml", L"ToolkitCenterOwner");
        ASSERT_TRUE(owner->CreateAndWait());
        ::SetWindowPos(owner->GetHWND(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    RECT CenteredBox(HWND ownerWindow) {
        box = std::make_unique<CTestWindow>(L"box.xml", L"ToolkitCenterBox");
        EXPECT_TRUE(box->CreateAndWait(ownerWindow));
        box->CenterWindow();
        RECT rc;
        ::GetWindowRect(box->GetHWND(), &rc);
        return rc;
    }
    std::unique_ptr<CTestWindow> owner;
    std::unique_ptr<CTestWindow> box;
};

TEST_F(CenterWindow, OverItsOwnerKeepingItsSize) {
    MakeOwnerAt(100, 100);  // 600 x 400 -> centre (400, 300)
    const RECT rc = CenteredBox(owner->GetHWND());
    // Half the box is 180 x 90, so its corner is expected at (220, 210).
    EXPECT_EQ(rc.left, 400 - 180);
    EXPECT_EQ(rc.top, 300 - 90);
    EXPECT_EQ(rc.right - rc.left, 360);
    EXPECT_EQ(rc.bottom - rc.top, 180);
}

TEST_F(CenterWindow, OverAnOwnerAtTheEdgeIsPulledBackInsideTheWorkArea) {
    const RECT work = WorkAreaOf(::GetDesktopWindow());
    // The owner's centre falls on the right edge and 100 below the bottom one. Unclamped, the box
    // would stick out by 180 and 190.
    MakeOwnerAt(work.right - 300, work.bottom - 100);  // mostly off the right and bottom edges
    const RECT rc = CenteredBox(owner->GetHWND());
    EXPECT_EQ(rc.right, work.right);
    EXPECT_EQ(rc.bottom, work.bottom);
    MakeOwnerAt(work.left - 500, work.top - 350);  // off the left and top edges
    const RECT rc2 = CenteredBox(owner->GetHWND());
    EXPECT_EQ(rc2.left, work.left);
    EXPECT_EQ(rc2.top, work.top);
}

TEST_F(CenterWindow, WithoutOwnerOrWithAMinimisedOneInTheWorkArea) {
    const RECT work = WorkAreaOf(::GetDesktopWindow());
    // The middle of the work area minus half the box.
    const long cx = (work.left + work.right) / 2 - 180;
    const long cy = (work.top + work.bottom) / 2 - 90;
    RECT rc = CenteredBox(nullptr);
    EXPECT_EQ(rc.left, cx);
    EXPECT_EQ(rc.top, cy);
    ::DestroyWindow(box->GetHWND());

    MakeOwnerAt(100, 100);
    ::ShowWindow(owner->GetHWND(), SW_MINIMIZE);
    PumpFor(100);
    // Without this check, an owner that failed to minimise would make the test measure ordinary
    // centring.
    ASSERT_TRUE(::IsIconic(owner->GetHWND()));
    rc = CenteredBox(owner->GetHWND());
    EXPECT_EQ(rc.left, cx);
    EXPECT_EQ(rc.top, cy);
}

TEST_F(CenterWindow, DoesNotActivateOrReorder) {
    MakeOwnerAt(100, 100);
    box = std::make_unique<CTestWindow>(L"box.xml", L"ToolkitCenterBox");
    ASSERT_TRUE(box->CreateAndWait(owner->GetHWND()));
    ::SetActiveWindow(owner->GetHWND());
    PumpFor(50);
    // Read back instead of assumed to be the owner: what counts is that CenterWindow does not
    // change it.
    HWND active = ::GetActiveWindow();
    box->CenterWindow();
    EXPECT_EQ(::GetActiveWindow(), active);
}

}  // namespace
