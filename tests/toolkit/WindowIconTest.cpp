#include "GuiTestEnvironment.h"
#include "MessagePump.h"
#include "TestWindow.h"
#include "WindowGeometry.h"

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
    EXPECT_EQ(b.cx, RoundUpToMultipleOf16(::GetSystemMetrics(SM_CXICON)));
    EXPECT_EQ(b.cy, RoundUpToMultipleOf16(::GetSystemMetrics(SM_CYICON)));
    EXPECT_EQ(s.cx, RoundUpToMultipleOf16(::GetSystemMetrics(SM_CXSMICON)));
    EXPECT_EQ(s.cy, RoundUpToMultipleOf16(::GetSystemMetrics(SM_CYSMICON)));
    // Setting them again replaces them (the old ones are freed, the window keeps working).
    wnd.SetIcon(101);
    EXPECT_NE(::SendMessageW(wnd.GetHWND(), WM_GETICON, ICON_BIG, 0), 0);
    ::DestroyWindow(wnd.GetHWND());
    PumpFor(20);
}

}  // namespace
