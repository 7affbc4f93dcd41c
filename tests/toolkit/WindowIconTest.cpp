#include "GuiTestEnvironment.h"
#include "MessagePump.h"
#include "TestWindow.h"

namespace {

SIZE IconSize(HICON icon) {
    ICONINFO info = {};
    SIZE sz = {0, 0};
    if (!::GetIconInfo(icon, &info)) return sz;
    BITMAP bm = {};
    ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    sz = {bm.bmWidth, info.hbmColor ? bm.bmHeight : bm.bmHeight / 2};
    if (info.hbmColor) ::DeleteObject(info.hbmColor);
    if (info.hbmMask) ::DeleteObject(info.hbmMask);
    return sz;
}

class WindowIcon : public GuiTest {};

TEST_F(WindowIcon, LargeAndSmallIconsAtSizesRoundedUpTo16) {
    CTestWindow wnd(L"box.xml", L"ToolkitIconWindow");
    ASSERT_TRUE(wnd.CreateAndWait());
    wnd.SetIcon(101);
    HICON big = reinterpret_cast<HICON>(::SendMessageW(wnd.GetHWND(), WM_GETICON, ICON_BIG, 0));
    HICON small = reinterpret_cast<HICON>(::SendMessageW(wnd.GetHWND(), WM_GETICON, ICON_SMALL, 0));
    ASSERT_NE(big, nullptr);
    ASSERT_NE(small, nullptr);
    const SIZE b = IconSize(big), s = IconSize(small);
    // The prefix runs at 96 dpi: 32 and 16 pixel icons, picked from an icon that also has 64
    // and 48 pixel images. The rounding itself has its table in the geometry test.
    ASSERT_EQ(32, ::GetSystemMetrics(SM_CXICON));
    ASSERT_EQ(16, ::GetSystemMetrics(SM_CXSMICON));
    EXPECT_EQ(32, b.cx);
    EXPECT_EQ(32, b.cy);
    EXPECT_EQ(16, s.cx);
    EXPECT_EQ(16, s.cy);
    // Setting them again replaces them (the old ones are freed, the window keeps working).
    wnd.SetIcon(101);
    EXPECT_NE(::SendMessageW(wnd.GetHWND(), WM_GETICON, ICON_BIG, 0), 0);
    ::DestroyWindow(wnd.GetHWND());
    PumpFor(20);
}

}  // namespace
