#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "TestThread.h"
#include "UiTestSupport.h"
#include "toolkit/Toolkit.h"
#include "ui/MessageBoxWnd.h"

namespace {

struct BoxCase {
    const char* what;
    bool error;  // error box or success box
    int action;  // 0 click ok, 1 click cancel, 2 system close, 3 close without a result
    UINT result;
};

class MessageBoxTest : public testing::TestWithParam<BoxCase> {
protected:
    static void SetUpTestSuite() { InitSkinForTests(); }
};

TEST_P(MessageBoxTest, ShowsItsTextsBlocksTheOwnerAndReturnsTheButton) {
    const BoxCase& c = GetParam();
    const wchar_t* cls = c.error ? L"CMessageBoxErrorWnd" : L"CMessageBoxSuccessWnd";
    const std::wstring text =
        c.error ? L"目标磁盘不存在，无法安装" : L"Kavro加速器正在运行中，请勿重复安装！";
    COwner owner;
    CUiThreadInvoker ui;
    CTestThread driver([&] {
        const HWND box = WaitForTopWindow(cls, 10000);
        ASSERT_NE(box, nullptr);
        std::wstring shown, tip, ok, cancel;
        WaitUntil(
            [&] {
                ui.Run([&] {
                    CPaintManagerUI& pm = MessageBoxObject(box)->GetPaintManager();
                    shown = pm.FindControl(L"content")->GetText();
                    tip = pm.FindControl(L"content")->GetToolTip();
                    ok = pm.FindControl(L"ok")->GetText();
                    cancel = pm.FindControl(L"cancel")->GetText();
                });
                // The layout may carry captions of its own: the message text marks the first layout.
                return !shown.empty();
            },
            5000);
        EXPECT_EQ(shown, text);
        EXPECT_EQ(tip, text);
        EXPECT_EQ(ok, L"确定");
        EXPECT_EQ(cancel, L"取消");
        wchar_t title[64] = {};
        ::GetWindowTextW(box, title, 64);
        EXPECT_STREQ(title, L"安装向导-Kavro加速器");
        EXPECT_EQ(::GetWindow(box, GW_OWNER), owner.m_hWnd);
        EXPECT_FALSE(::IsWindowEnabled(owner.m_hWnd));
        const LONG_PTR style = ::GetWindowLongPtrW(box, GWL_STYLE);
        EXPECT_EQ((style & WS_POPUP) != 0, c.error);
        // The system gives every overlapped window a caption style; only the error box has the
        // sizing border of WS_OVERLAPPEDWINDOW. Neither draws a frame.
        EXPECT_EQ((style & WS_THICKFRAME) != 0, c.error);
        EXPECT_EQ(style & (WS_CLIPSIBLINGS | WS_CLIPCHILDREN), WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
        EXPECT_EQ(::GetClassLongPtrW(box, GCL_STYLE) & CS_DBLCLKS, CS_DBLCLKS);
        // Centred on the owner, integer halves truncated.
        RECT o = {}, b = {};
        ::GetWindowRect(owner.m_hWnd, &o);
        ::GetWindowRect(box, &b);
        EXPECT_EQ(b.left, (o.left + o.right) / 2 - (b.right - b.left) / 2);
        EXPECT_EQ(b.top, (o.top + o.bottom) / 2 - (b.bottom - b.top) / 2);
        // Frame messages: no frame, no maximise on a double click, no system menu.
        EXPECT_EQ(::SendMessageW(box, WM_NCACTIVATE, TRUE, 0), 0);
        EXPECT_EQ(::SendMessageW(box, WM_NCLBUTTONDBLCLK, HTCAPTION, 0), 0);
        EXPECT_FALSE(::IsZoomed(box));
        EXPECT_EQ(::SendMessageW(box, WM_SYSCOMMAND, SC_KEYMENU, 0), 0);
        EXPECT_TRUE(::IsWindow(box));
        RECT content = {}, okRect = {};
        ASSERT_TRUE(QueryControlRect(box, L"ok", okRect));
        ASSERT_TRUE(QueryControlRect(box, L"content", content));
        // Hit test: a label in the caption band drags, a button never does.
        EXPECT_EQ(::SendMessageW(box, WM_NCHITTEST, 0, MAKELPARAM(b.left + 100, b.top + 20)), HTCAPTION);
        EXPECT_EQ(
            ::SendMessageW(box, WM_NCHITTEST, 0,
                           MAKELPARAM((okRect.left + okRect.right) / 2, (okRect.top + okRect.bottom) / 2)),
            HTCLIENT);
        if (std::string(c.what) == "ok") {
            ::Sleep(300);
            SaveScreenshot(c.error ? "box_error" : "box_success");
        }
        switch (c.action) {
        case 0:
            ClickControl(box, L"ok");
            break;
        case 1:
            ClickControl(box, L"cancel");
            break;
        case 2:
            ::PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        default:
            ::DestroyWindow(box);
            break;  // from another thread: fails; fall back below
        }
        if (c.action == 3) ::PostMessageW(box, WM_CLOSE, 0, 0);
    });
    const UINT result = c.error ? ShowMessageBoxError(owner.m_hWnd, text, L"确定", L"取消")
                                : ShowMessageBoxSuccess(owner.m_hWnd, text, L"确定", L"取消");
    driver.Join();
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(::IsWindowEnabled(owner.m_hWnd)) << "the owner is enabled again";
    EXPECT_EQ(FindTopWindow(cls), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Boxes, MessageBoxTest,
                         testing::Values(BoxCase{"ok", true, 0, 1}, BoxCase{"cancel", true, 1, 2},
                                         BoxCase{"system close", true, 2, 0},
                                         BoxCase{"plain close", true, 3, 0}, BoxCase{"ok", false, 0, 1},
                                         BoxCase{"cancel", false, 1, 2},
                                         BoxCase{"system close", false, 2, 0}),
                         [](const testing::TestParamInfo<BoxCase>& info) {
                             std::string name =
                                 std::string(info.param.error ? "Error_" : "Success_") + info.param.what;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

TEST(MessageBoxWithoutWindow, ReturnsZeroWhenTheBoxCannotBeCreated) {
    InitSkinForTests();
    // An owner that is no window: creation fails and the loop never runs.
    const HWND bogus = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x7FFF0001));
    EXPECT_EQ(ShowMessageBoxError(bogus, L"x", L"确定", L"取消"), 0u);
}

}  // namespace
