#include "GuiTestEnvironment.h"
#include "MessagePump.h"
#include "TestWindow.h"
#include <memory>

namespace {

class WindowTimer : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        wnd = std::make_unique<CTestWindow>(L"sample.xml");
        ASSERT_TRUE(wnd->CreateAndWait());
        a = wnd->m_pm.FindControl(L"progress_val");
        b = wnd->m_pm.FindControl(L"intro");
        ASSERT_TRUE(a && b);
        wnd->m_records.clear();
    }
    void TearDown() override {
        if (wnd && ::IsWindow(wnd->GetHWND())) ::DestroyWindow(wnd->GetHWND());
        PumpFor(30);
        wnd.reset();
        GuiTest::TearDown();
    }
    // Pumps until another control's timer of periodMs has ticked ticks times: at least that
    // much time has passed for the window's timers, however busy the machine is.
    void PumpForTicksOf(CControlUI* clock, UINT periodMs, int ticks) {
        ASSERT_TRUE(wnd->m_pm.SetTimer(clock, 99, periodMs));
        const int start = Timers(clock, 99);
        ASSERT_TRUE(PumpUntil([&] { return Timers(clock, 99) >= start + ticks; }, 30000));
        wnd->m_pm.KillTimer(clock, 99);
    }
    int Timers(CControlUI* sender, WPARAM id) const {
        int n = 0;
        for (const auto& r : wnd->m_records)
            if (r.type == kNotifyTimer && r.pSender == sender && r.wParam == id) ++n;
        return n;
    }
    std::unique_ptr<CTestWindow> wnd;
    CControlUI* a = nullptr;
    CControlUI* b = nullptr;
};

TEST_F(WindowTimer, EachControlTimerArrivesAsATimerNotificationFromItsControl) {
    ASSERT_TRUE(wnd->m_pm.SetTimer(a, 4097, 40));
    ASSERT_TRUE(wnd->m_pm.SetTimer(b, 4097, 40));  // same id, other control: its own timer
    ASSERT_TRUE(wnd->m_pm.SetTimer(a, 7, 40));
    ASSERT_TRUE(
        PumpUntil([&] { return Timers(a, 4097) >= 3 && Timers(b, 4097) >= 3 && Timers(a, 7) >= 3; }, 3000));
    // Nothing else was reported as a timer.
    int total = 0;
    for (const auto& r : wnd->m_records) total += r.type == kNotifyTimer;
    EXPECT_EQ(total, Timers(a, 4097) + Timers(b, 4097) + Timers(a, 7));
}

TEST_F(WindowTimer, KillingOneTimerLeavesTheOthersRunning) {
    ASSERT_TRUE(wnd->m_pm.SetTimer(a, 4097, 30));
    ASSERT_TRUE(wnd->m_pm.SetTimer(a, 7, 30));
    ASSERT_TRUE(wnd->m_pm.SetTimer(b, 4097, 30));
    PumpUntil([&] { return Timers(a, 4097) >= 1 && Timers(a, 7) >= 1 && Timers(b, 4097) >= 1; }, 2000);
    EXPECT_TRUE(wnd->m_pm.KillTimer(a, 4097));
    EXPECT_FALSE(wnd->m_pm.KillTimer(a, 4097));  // already gone
    const int before = Timers(a, 4097);
    PumpUntil([&] { return Timers(a, 7) >= 4 && Timers(b, 4097) >= 4; }, 2000);
    EXPECT_EQ(Timers(a, 4097), before);

    wnd->m_pm.KillTimer(a);  // every timer of the control
    const int a7 = Timers(a, 7);
    const int b4097 = Timers(b, 4097);
    PumpUntil([&] { return Timers(b, 4097) >= b4097 + 3; }, 2000);
    EXPECT_EQ(Timers(a, 7), a7);
    EXPECT_GE(Timers(b, 4097), b4097 + 3);
}

TEST_F(WindowTimer, SettingARunningTimerAgainKeepsOneTimer) {
    ASSERT_TRUE(wnd->m_pm.SetTimer(a, 4097, 1000));
    ASSERT_TRUE(wnd->m_pm.SetTimer(a, 4097, 30));
    // Four ticks before a 300 ms clock has ticked three times: the new period holds.
    ASSERT_TRUE(wnd->m_pm.SetTimer(b, 99, 300));
    ASSERT_TRUE(PumpUntil([&] { return Timers(a, 4097) >= 4 || Timers(b, 99) >= 3; }, 30000));
    EXPECT_GE(Timers(a, 4097), 4) << "still the first period";
    wnd->m_pm.KillTimer(b, 99);
    EXPECT_TRUE(wnd->m_pm.KillTimer(a, 4097));
    const int fast = Timers(a, 4097);
    PumpForTicksOf(b, 100, 12);        // longer than either period
    EXPECT_EQ(Timers(a, 4097), fast);  // one kill stopped it: there was only one
}

TEST_F(WindowTimer, ARemovedControlTakesItsTimersWithIt) {
    auto* track = wnd->m_pm.FindControlAs<CContainerUI>(L"progress_track");
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(wnd->m_pm.SetTimer(a, 4097, 20));
    ASSERT_TRUE(track->Remove(a));  // deletes the control
    wnd->m_records.clear();
    PumpForTicksOf(b, 20, 10);
    EXPECT_EQ(wnd->Count(kNotifyTimer), Timers(b, 99));  // nothing from the removed control
    EXPECT_FALSE(wnd->m_pm.KillTimer(a, 4097));
}

TEST_F(WindowTimer, TimersKeepRunningWhileAModalBoxIsOpen) {
    ASSERT_TRUE(wnd->m_pm.SetTimer(a, 4097, 30));
    CTestWindow box(L"box.xml", L"ToolkitTimerBox");
    int before = 0;
    // The box closes once five more ticks have reached the owner, or gives up after 30 s.
    box.m_onNotify = [&](TNotifyUI& msg) {
        if (msg.sType == kNotifyWindowInit) {
            before = Timers(a, 4097);
            box.m_pm.SetTimer(msg.pSender, 1, 20);
            box.m_pm.SetTimer(msg.pSender, 2, 30000);
        } else if (msg.sType == kNotifyTimer) {
            if (msg.wParam == 2)
                box.Close(IDCANCEL);
            else if (Timers(a, 4097) >= before + 5)
                box.Close(IDOK);
        }
    };
    ASSERT_NE(box.Create(wnd->GetHWND(), L"box", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(box.ShowModal(), static_cast<UINT>(IDOK)) << "the owner's timer stopped while the box was open";
}

}  // namespace
