// The keyboard focus as a class of its own, driven through a window that only records what it is
// asked: what moving the focus tells, when the mark is repainted, and that the mark shown or
// hidden reaches the focus of every window that still lives and none that has gone.
#include "toolkit/window/KeyboardFocus.h"

#include "toolkit/controls/ControlUI.h"
#include "toolkit/window/NativeFields.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A window without a window: it writes down the notifications, readers' events and repaints.
class RecordingHost final : public CControlHost {
public:
    std::vector<std::wstring> log;

    CControlUI* GetRoot() const override { return nullptr; }
    void Invalidate(const RECT& rc) override {
        log.push_back(L"repaint " + std::to_wstring(rc.left) + L"," + std::to_wstring(rc.top) + L"," +
                      std::to_wstring(rc.right) + L"," + std::to_wstring(rc.bottom));
    }
    void NeedUpdate() override {}
    void UpdateLayout() override {}
    HFONT GetFont(int) const override { return nullptr; }
    const TImageInfo* GetScaledImage(const std::wstring&) override { return nullptr; }
    const TImageInfo* GetShrunkImage(const std::wstring&, int, int) override { return nullptr; }
    void SendNotify(CControlUI* pSender, const std::wstring& type, WPARAM, LPARAM) override {
        log.push_back(type + L" " + pSender->GetName());
    }
    CControlUI* GetFocus() const override { return nullptr; }
    void SetFocus(CControlUI*) override {}
    CControlUI* GetHot() const override { return nullptr; }
    void OnPageShown(CControlUI*) override {}
    void UpdateToolTip() override {}
    void SetNativeToolTip(HWND, const std::wstring&) override {}
    void RegisterNativeField(CControlUI*) override {}
    void UnregisterNativeField(CControlUI*) override {}
    void NotifyAccessibleEvent(DWORD event, const CControlUI* pControl) override {
        log.push_back(L"reader " + std::to_wstring(event) + L" " + pControl->GetName());
    }
    void ReapControl(CControlUI*) override {}
};

// A control at a place of the window, 40 by 20 pixels.
struct Placed {
    CControlUI control;
    Placed(const wchar_t* name, int left, int top) {
        control.SetName(name);
        control.SetPos({left, top, left + 40, top + 20});
    }
};

// The mark lies 5 pixels around the control at 96 DPI (gap, ring and halo).
std::wstring MarkOf(int left, int top) {
    return L"repaint " + std::to_wstring(left - 5) + L"," + std::to_wstring(top - 5) + L"," +
           std::to_wstring(left + 45) + L"," + std::to_wstring(top + 25);
}

class KeyboardFocusTest : public ::testing::Test {
protected:
    // The mark is one setting of the thread: every test starts and ends with it hidden.
    void SetUp() override { CKeyboardFocus::ShowMark(false); }
    void TearDown() override { CKeyboardFocus::ShowMark(false); }
};

TEST_F(KeyboardFocusTest, MovingTheFocusTellsBothControlsReceiversAndReadersAndRepaintsOnlyAShownMark) {
    RecordingHost host;
    CNativeFields fields;
    CKeyboardFocus focus(host, fields);
    Placed a(L"a", 10, 10), b(L"b", 100, 50);
    const std::wstring focusEvent = L"reader " + std::to_wstring(EVENT_OBJECT_FOCUS);

    focus.Set(&a.control);
    EXPECT_EQ(host.log, (std::vector<std::wstring>{L"setfocus a", focusEvent + L" a"}));
    EXPECT_EQ(focus.Get(), &a.control);

    host.log.clear();
    CKeyboardFocus::ShowMark(true);
    EXPECT_EQ(host.log, (std::vector<std::wstring>{MarkOf(10, 10)}));

    host.log.clear();
    focus.Set(&b.control);
    EXPECT_EQ(host.log, (std::vector<std::wstring>{MarkOf(10, 10), MarkOf(100, 50), L"killfocus a",
                                                   L"setfocus b", focusEvent + L" b"}));

    host.log.clear();
    focus.Set(&b.control);  // already there
    CKeyboardFocus::ShowMark(true);  // already shown
    EXPECT_TRUE(host.log.empty());

    // A control that goes is forgotten without a word: it can no longer be told anything.
    focus.Forget(&a.control);
    EXPECT_EQ(focus.Get(), &b.control);
    focus.Forget(&b.control);
    EXPECT_EQ(focus.Get(), nullptr);
    CKeyboardFocus::ShowMark(false);
    EXPECT_TRUE(host.log.empty());

    focus.Set(&a.control);
    host.log.clear();
    focus.Set(nullptr);
    EXPECT_EQ(host.log, (std::vector<std::wstring>{L"killfocus a"}));
}

TEST_F(KeyboardFocusTest, TheMarkShownOrHiddenReachesEveryLiveWindowAndNoneThatHasGone) {
    // Four windows' focus made in order; the first made, one in the middle and the last made
    // go again. Their storage outlives them, so a focus left linked in after it went would
    // still repaint its window here.
    RecordingHost hosts[4];
    CNativeFields fields;
    std::optional<CKeyboardFocus> focus[4];
    Placed controls[4] = {{L"c0", 0, 0}, {L"c1", 100, 0}, {L"c2", 200, 0}, {L"c3", 300, 0}};
    for (int i = 0; i < 4; ++i) {
        focus[i].emplace(hosts[i], fields);
        focus[i]->Set(&controls[i].control);
        hosts[i].log.clear();
    }
    for (int gone : {0, 2, 3}) focus[gone].reset();

    for (bool shown : {true, false}) {
        CKeyboardFocus::ShowMark(shown);
        EXPECT_EQ(hosts[1].log, (std::vector<std::wstring>{MarkOf(100, 0)})) << shown;
        for (int gone : {0, 2, 3}) EXPECT_TRUE(hosts[gone].log.empty()) << gone << " " << shown;
        hosts[1].log.clear();
    }

    // A window made after the others went is reached as well.
    RecordingHost late;
    CKeyboardFocus lateFocus(late, fields);
    lateFocus.Set(&controls[0].control);
    late.log.clear();
    CKeyboardFocus::ShowMark(true);
    EXPECT_EQ(late.log, (std::vector<std::wstring>{MarkOf(0, 0)}));
    EXPECT_EQ(hosts[1].log, (std::vector<std::wstring>{MarkOf(100, 0)}));
}

}  // namespace
