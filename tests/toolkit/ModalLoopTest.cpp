/*
 * Checks how a toolkit window behaves as a modal box over an owner: its result, the owner's
 * enabled state and focus, where and how the box is painted, nesting, and a quit posted while it
 * runs. The fixture keeps one owner window open, and RunBox shows a box over it, blocks in
 * ShowModal and hands back the result. A test's action is therefore called from a timer
 * notification inside the box's loop, and it has to make that loop end. What the action learns
 * leaves through captured variables, checked after RunBox returns.
 */
#include "GuiTestEnvironment.h"
#include "MessagePump.h"
#include "ScreenCapture.h"
#include "TestWindow.h"
#include <functional>
#include <memory>

namespace {

class ModalLoop : public GuiTest {
protected:
    // The fixed position matters: ABoxIsPaintedWhereItWasCentred works out the box's expected left
    // edge from the owner's 100.
    void SetUp() override {
        GuiTest::SetUp();
        owner = std::make_unique<CTestWindow>(L"sample.xml", L"ToolkitModalOwner");
        ASSERT_TRUE(owner->CreateAndWait());
        ::SetWindowPos(owner->GetHWND(), nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        PumpFor(100);
    }
    void TearDown() override {
        // SetUp may have stopped at an assertion, so the owner can be missing or have no window.
        // The pump comes before the reset so that messages left by the destruction are dispatched
        // while the object still exists.
        if (owner && ::IsWindow(owner->GetHWND())) ::DestroyWindow(owner->GetHWND());
        PumpFor(30);
        owner.reset();
        // No quit may leak into the next test.
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        GuiTest::TearDown();
    }

    // Runs a box over the owner; `act` runs once, shortly after the box has been laid out,
    // from inside the box's own loop.
    UINT RunBox(const std::function<void(CTestWindow&)>& act, bool* ownerDisabledWhileOpen = nullptr,
                DWORD style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN) {
        CTestWindow box(L"box.xml", L"ToolkitModalBox");
        box.m_onNotify = [&](TNotifyUI& msg) {
            if (msg.sType == kNotifyWindowInit) {
                msg.pSender->SetText(L"");
                box.m_pm.FindControl(L"ok")->SetText(L"确定");
                box.m_pm.FindControl(L"cancel")->SetText(L"取消");
                // ShowModal does not return until the box ends, so this timer is the way into its
                // loop: the first tick, about 100 ms later, calls `act`.
                box.m_pm.SetTimer(msg.pSender, 1, 100);
            } else if (msg.sType == kNotifyTimer && msg.wParam == 1) {
                // Stopped before `act`, which may run a loop of its own for longer than 100 ms; a
                // further tick there would call `act` again.
                box.m_pm.KillTimer(msg.pSender, 1);
                if (ownerDisabledWhileOpen) *ownerDisabledWhileOpen = !::IsWindowEnabled(owner->GetHWND());
                act(box);
            }
        };
        box.m_centerOnInit = true;
        box.Create(owner->GetHWND(), L"安装向导-Kavro加速器", style, 0, 0, 0, 0, 0);
        return box.ShowModal();
    }
    std::unique_ptr<CTestWindow> owner;
};

TEST_F(ModalLoop, ResultIsTheButtonOrZeroForASystemClose) {
    struct Case {
        const char* what;
        std::function<void(CTestWindow&)> act;
        UINT expected;
    } cases[] = {
        {"ok clicked", [](CTestWindow& b) { InjectClick(b.CenterOf(L"ok")); }, 1},
        {"cancel clicked", [](CTestWindow& b) { InjectClick(b.CenterOf(L"cancel")); }, 2},
        {"system close", [](CTestWindow& b) { ::PostMessageW(b.GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0); }, 0},
        {"closed with a result of its own", [](CTestWindow& b) { b.Close(7); }, 7},
        {"a click on the text only",
         [](CTestWindow& b) {
             InjectClick(b.CenterOf(L"content"));
             b.Close(2);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts false, so a box whose timer never fired fails the check below.
        bool disabled = false;
        EXPECT_EQ(RunBox(c.act, &disabled), c.expected);
        EXPECT_TRUE(disabled) << "the owner is disabled while the box is open";
        EXPECT_TRUE(::IsWindowEnabled(owner->GetHWND()));
        EXPECT_EQ(::GetFocus(), owner->GetHWND());
    }
}

// Boxes are centred from their first layout, which happens inside their first paint.
TEST_F(ModalLoop, ABoxIsPaintedWhereItWasCentred) {
    const DWORD styles[] = {WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW,
                            WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN};
    for (DWORD style : styles) {
        SCOPED_TRACE(style);
        // Black stands for no picture: if the capture fails, 0 is 85 away from 0x2B3A55 (its
        // largest channel, 0x55) and the checks fail.
        DWORD titleBar = 0, body = 0;
        RECT rc = {};
        RunBox(
            [&](CTestWindow& b) {
                ::GetWindowRect(b.GetHWND(), &rc);
                CScreenImage shot;
                if (CaptureScreen(rc, shot)) {
                    titleBar = shot.At(shot.width - 20, 10);
                    body = shot.At(shot.width / 2, 60);
                }
                b.Close(IDOK);
            },
            nullptr, style);
        EXPECT_EQ(rc.left, 100 + 300 - 180);  // centred over the owner
        EXPECT_LE(ColorDistance(titleBar, 0x2B3A55), 8);
        EXPECT_LE(ColorDistance(body, 0xFFFFFF), 8);
    }
}

// What the X server shows, not what Wine holds in its window images: a box wholly inside its
// owner (which has the rounded-corner region the installer's main window sets) must be on
// the screen with its own colours, and the owner around it with its own.
TEST_F(ModalLoop, ABoxInsideItsOwnerReachesTheXServer) {
    struct Case {
        const char* name;
        bool ownerRegion;
        DWORD style;
    } cases[] = {
        {"box_popup_owner_region", true,
         WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW},
        {"box_owned_owner_region", true, WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN},
        {"box_popup_plain_owner", false,
         WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RECT ownerRect = {};
        ::GetWindowRect(owner->GetHWND(), &ownerRect);
        // The far edges of such a region are exclusive, hence the + 1 to keep the last column and
        // row. SetWindowRgn takes ownership of the handle, so it is not deleted here; null removes
        // an earlier case's region.
        HRGN region = c.ownerRegion ? ::CreateRoundRectRgn(0, 0, ownerRect.right - ownerRect.left + 1,
                                                           ownerRect.bottom - ownerRect.top + 1, 8, 8)
                                    : nullptr;
        ::SetWindowRgn(owner->GetHWND(), region, TRUE);
        PumpFor(100);
        RECT rc = {};
        CScreenImage shot;
        bool captured = false;
        RunBox(
            [&](CTestWindow& b) {
                ::GetWindowRect(b.GetHWND(), &rc);
                // The picture's origin is the owner's top left corner, so screen positions are
                // shifted: a box at 220 over an owner at 100 has x0 = 120.
                const int x0 = rc.left - ownerRect.left, y0 = rc.top - ownerRect.top;
                const int w = rc.right - rc.left;
                // What the box painted reaches the X server at its own pace: wait for its title
                // band there (a black area never matches), then judge the whole picture below.
                CaptureXServerUntil(
                    ownerRect, shot, TK_XSERVER_SHOT_DIR, c.name,
                    [&](const CScreenImage& image) {
                        return ColorDistance(image.At(x0 + w - 20, y0 + 10), 0x2B3A55) <= 8 &&
                               ColorDistance(image.At(x0 + w / 2, y0 + 60), 0xFFFFFF) <= 8;
                    },
                    10000);
                // The wait may time out and still leave its last picture in `shot`. The width
                // tells whether there is one at all; wrong colours are then reported by the checks
                // below.
                captured = shot.width == ownerRect.right - ownerRect.left;
                b.Close(IDOK);
            },
            nullptr, c.style);
        ASSERT_TRUE(captured) << "no picture from the X server";
        // Also keeps the pixel reads of the box below within the picture.
        ASSERT_TRUE(rc.left > ownerRect.left && rc.right < ownerRect.right && rc.top > ownerRect.top &&
                    rc.bottom < ownerRect.bottom)
            << "the box must lie inside its owner for this check";
        const int x0 = rc.left - ownerRect.left, y0 = rc.top - ownerRect.top;
        const int w = rc.right - rc.left, h = rc.bottom - rc.top;
        // Exact black is counted, and just under a tenth of the area is allowed: a 360 x 200 box
        // may have 7199 such pixels.
        int black = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                if (shot.At(x, y) == 0) ++black;
        EXPECT_LT(black, w * h / 10) << "the box shows as a black area";
        EXPECT_LE(ColorDistance(shot.At(x0 + w - 20, y0 + 10), 0x2B3A55), 8) << "box title band";
        EXPECT_LE(ColorDistance(shot.At(x0 + w / 2, y0 + 60), 0xFFFFFF), 8) << "box body";
        EXPECT_LE(ColorDistance(shot.At(x0, y0 + h / 2), 0x2B3A55), 8) << "box border";
        EXPECT_LE(ColorDistance(shot.At(300, 20), 0x2B3A55), 8) << "owner caption around the box";
    }
    ::SetWindowRgn(owner->GetHWND(), nullptr, TRUE);
}

TEST_F(ModalLoop, ANestedBoxReEnablesTheOwnerWhenItCloses) {
    UINT inner = 99;
    bool enabledAfterInner = false;
    bool outerStillOpen = false;
    const UINT outer = RunBox([&](CTestWindow& first) {
        // The inner box has the same owner as the outer one, not the outer box itself. This call
        // blocks inside the outer box's timer notification until the inner box is done.
        inner = RunBox([](CTestWindow& second) { InjectClick(second.CenterOf(L"ok")); });
        enabledAfterInner = ::IsWindowEnabled(owner->GetHWND()) != FALSE;
        outerStillOpen = ::IsWindow(first.GetHWND()) != FALSE;
        first.Close(IDCANCEL);
    });
    EXPECT_EQ(inner, 1u);
    EXPECT_TRUE(outerStillOpen);
    EXPECT_TRUE(enabledAfterInner);
    EXPECT_EQ(outer, 2u);
    EXPECT_TRUE(::IsWindowEnabled(owner->GetHWND()));
}

TEST_F(ModalLoop, AQuitEndsTheLoopAndReachesTheEnclosingLoop) {
    HWND boxWindow = nullptr;
    const UINT result = RunBox([&](CTestWindow& b) {
        boxWindow = b.GetHWND();
        ::PostQuitMessage(5);
    });
    EXPECT_EQ(result, 0u);
    EXPECT_TRUE(::IsWindowEnabled(owner->GetHWND()));
    MSG msg;
    // The box's loop ended on the quit, yet the quit must still be in the queue, with its exit
    // code 5, for the loop around it.
    ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_FALSE(::IsWindow(boxWindow));  // the box object went with the call and took its window
}

TEST_F(ModalLoop, AWindowThatDoesNotExistReturnsZeroAtOnce) {
    CTestWindow never(L"box.xml", L"ToolkitNeverCreated");
    EXPECT_EQ(never.ShowModal(), 0u);
    never.Close(1);  // nothing to post to
    MSG msg;
    // A message posted to a null window lands in the thread's own queue, and the null window
    // filter here finds those too.
    EXPECT_FALSE(::PeekMessageW(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
}

}  // namespace
