// The installer's windows at the display scale of the prefix this program runs in (CTest sets
// WINE_TEST_DPI and the prefix's LogPixels to the same value): sizes, text, the caption band,
// pictures of the pages and boxes, and a move to a monitor of another scale (WM_DPICHANGED).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ScreenCapture.h"
#include "TextContrast.h"
#include "TestThread.h"
#include "UiTestSupport.h"
#include "app/DpiAwareness.h"
#include "support/LogFile.h"
#include "support/ModuleDirectory.h"
#include "support/ScopedHooks.h"
#include "toolkit/window/ControlLocator.h"
#include "toolkit/base/DpiScale.h"
#include "toolkit/base/HighContrast.h"
#include "toolkit/base/ToolkitTestHooks.h"
#include "toolkit/images/ImageLoader.h"
#include "toolkit/Toolkit.h"
#include "toolkit/base/WindowGeometry.h"
#include "ui/MainWnd.h"
#include "ui/MessageBoxWnd.h"
#include "ui/ProgressModel.h"
#include "ui/WindowLayouts.h"

namespace {

// As the installer does first: before any window of the program exists.
const EDpiAwareness g_awareness = DeclareDpiAwareness();

const wchar_t kErrorBox[] = L"CMessageBoxErrorWnd";
const wchar_t kSuccessBox[] = L"CMessageBoxSuccessWnd";

UINT PrefixDpi() {
    const char* v = std::getenv("WINE_TEST_DPI");
    return v && std::atoi(v) > 0 ? static_cast<UINT>(std::atoi(v)) : 96;
}

// The high-contrast scheme of the prefix this program runs in ("black", "white"; CTest sets
// WINE_TEST_HC and runs the program in a prefix with that scheme's system colours), or empty.
std::string HighContrastScheme() {
    const char* v = std::getenv("WINE_TEST_HC");
    return v ? v : "";
}

// Wine sets the system colours of a scheme but never reports high contrast on
// (SPI_GETHIGHCONTRAST): with a scheme, the toolkit is told it is on, as Windows would say.
void FollowPrefixHighContrast() {
    HIGHCONTRASTW hc = {};
    hc.cbSize = sizeof hc;
    const BOOL ok = ::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0);
    std::printf("system: SPI_GETHIGHCONTRAST %s, flags 0x%lX\n", ok ? "answers" : "fails", hc.dwFlags);
    g_toolkitTestHooks.highContrast = HighContrastScheme().empty() ? -1 : 1;
    RefreshHighContrast();
}

SIZE WindowSize(HWND hWnd) {
    RECT rc = {};
    ::GetWindowRect(hWnd, &rc);
    return {rc.right - rc.left, rc.bottom - rc.top};
}

// A control's rectangle relative to its window's top-left corner.
RECT ControlInWindow(HWND hWnd, const wchar_t* name) {
    RECT rc = {}, wr = {};
    EXPECT_TRUE(QueryControlRect(hWnd, name, rc)) << "no control " << name;
    ::GetWindowRect(hWnd, &wr);
    ::OffsetRect(&rc, -wr.left, -wr.top);
    return rc;
}

LRESULT HitTest(HWND hWnd, int x, int y) {
    RECT wr = {};
    ::GetWindowRect(hWnd, &wr);
    return ::SendMessageW(hWnd, WM_NCHITTEST, 0, MAKELPARAM(wr.left + x, wr.top + y));
}

int FontHeight(HFONT font) {
    LOGFONTW lf = {};
    return ::GetObjectW(font, sizeof lf, &lf) ? lf.lfHeight : 0;
}

// Height of the installer's button caption as drawn in `font`.
int TextHeight(HFONT font) {
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size = {};
    ::GetTextExtentPoint32W(dc, L"立即安装", 4, &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    return size.cy;
}

// The lines a text takes when wrapped into `width` pixels in `font`.
int TextLines(HFONT font, const std::wstring& text, int width) {
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, font);
    RECT one = {0, 0, width, 0}, all = {0, 0, width, 0};
    ::DrawTextW(dc, L"Kavro", -1, &one, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &all,
                DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    return one.bottom > 0 ? static_cast<int>((all.bottom + one.bottom / 2) / one.bottom) : 0;
}

std::vector<unsigned char> ReadWholeFile(const std::wstring& path) {
    std::vector<unsigned char> bytes;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    bytes.resize(::GetFileSize(file, nullptr));
    DWORD read = 0;
    if (!bytes.empty() && !::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) read = 0;
    bytes.resize(read);
    ::CloseHandle(file);
    return bytes;
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// At 100 % the windows must look exactly as they did before they could scale: the screenshot
// just taken against the one the unscaled program took of the same state (stored beside this
// file). Reports the number of pixels that differ.
void ExpectSameAsBefore(const std::string& shot, const char* reference) {
    const auto now = DecodeImage(ReadWholeFile(L"Z:" + Wide(TEST_SCREENSHOT_DIR) + L"/" + Wide(shot) + L".png"));
    const auto before = DecodeImage(ReadWholeFile(L"Z:" + Wide(TEST_REFERENCE_DIR) + L"/" + Wide(reference) + L".png"));
    ASSERT_TRUE(now && before) << shot << " or its reference cannot be read";
    ASSERT_EQ(now->width, before->width) << shot;
    ASSERT_EQ(now->height, before->height) << shot;
    const unsigned char* a = ImagePixels(*now);
    const unsigned char* b = ImagePixels(*before);
    ASSERT_TRUE(a && b);
    size_t differing = 0;
    for (size_t i = 0; i < static_cast<size_t>(now->width) * now->height; ++i)
        if (std::memcmp(a + i * 4, b + i * 4, 4) != 0) ++differing;
    EXPECT_EQ(differing, 0u) << shot << " differs from " << reference << " in " << differing << " pixels";
}

class ScaledWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitSkinForTests(); }
    void SetUp() override {
        FollowPrefixHighContrast();
        // No control under the pointer: a hot button would change the pictures.
        ::SetCursorPos(0, 0);
        g_strModuleDir = L"C:\\setup\\";
        g_LogFile.SetLogFile(m_logDir.Path() + L"\\log.txt", 1024);
    }

    // The main window's run, `script` starting once the window is laid out.
    void RunWindow(CMainWnd& window, const std::function<void(HWND)>& script) {
        RunMainWindow(window, [&](HWND hWnd) {
            WaitUntil([&] { return m_ui.Get<bool>([&] { return window.GetPaintManager().IsLayoutDone(); }); },
                      10000);
            script(hWnd);
        });
    }

    // Opens a box owned by the main window (from a thread of its own, since the box's loop
    // holds the call) and waits for its first layout.
    HWND OpenBox(HWND owner, bool error, CTestThread& holder) {
        holder = CTestThread([this, owner, error] {
            m_ui.Run([&] {
                if (error)
                    ShowMessageBoxError(owner, L"目标磁盘不存在，无法安装", L"确定", L"取消");
                else
                    ShowMessageBoxSuccess(owner, L"Kavro加速器正在运行中，请勿重复安装！", L"确定", L"取消");
            });
        });
        return WaitForBoxLayout(error);
    }

    // The box of the kind, once its first layout has filled in its text.
    HWND WaitForBoxLayout(bool error) {
        const HWND box = WaitForTopWindow(error ? kErrorBox : kSuccessBox, 10000);
        EXPECT_NE(box, nullptr) << "no " << (error ? "error" : "success") << " box was made from the skin's "
                                << LayoutFaults(error ? kErrorBoxLayout : kSuccessBoxLayout);
        if (!box) return nullptr;
        WaitUntil(
            [&] {
                return m_ui.Get<bool>([&] {
                    CControlUI* content = MessageBoxObject(box)->GetPaintManager().FindControl(L"content");
                    return content && !content->GetText().empty();
                });
            },
            10000);
        ::Sleep(300);
        return box;
    }

    // The error box, then the success box, each over a plain owner smaller than the box (so
    // that a picture shows the box), `check` running once the box is laid out.
    void ForEachBox(const std::function<void(HWND box, bool error, HWND owner)>& check) {
        for (bool error : {true, false}) {
            COwner owner;
            CTestThread driver([&] {
                const HWND box = WaitForBoxLayout(error);
                if (!box) return;
                check(box, error, owner.m_hWnd);
                ::PostMessageW(box, WM_CLOSE, IDCANCEL, 0);
            });
            if (error)
                ShowMessageBoxError(owner.m_hWnd, L"目标磁盘不存在，无法安装", L"确定", L"取消");
            else
                ShowMessageBoxSuccess(owner.m_hWnd, L"Kavro加速器正在运行中，请勿重复安装！", L"确定", L"取消");
            driver.Join();
        }
    }

    static void CloseBox(HWND box, CTestThread& holder) {
        ::PostMessageW(box, WM_CLOSE, IDCANCEL, 0);
        holder.Join();
    }

    static void ShowPage(const CUiThreadInvoker& ui, CMainWnd& window, int page) {
        ui.Run([&] {
            CPaintManagerUI& pm = window.GetPaintManager();
            // Where the unscaled program's picture of this page has it.
            if (CControlUI* progress = pm.FindControl(L"progress_val"))
                progress->SetRelativePos(0, 0, ProgressFraction(96), 1);
            pm.FindControlAs<CTabLayoutUI>(L"childpage_tab")->SelectItem(page);
        });
        ::Sleep(300);
    }

    // Everything of the main window that follows the DPI, checked against its layout.
    void CheckMainWindowAt(HWND hWnd, CMainWnd& window, UINT dpi) {
        SCOPED_TRACE(testing::Message() << "main window at " << dpi << " DPI");
        auto s = [dpi](int v) { return ScaleByDpi(v, dpi); };
        EXPECT_EQ(m_ui.Get<UINT>([&] { return window.GetPaintManager().GetDpi(); }), dpi);
        const SIZE size = WindowSize(hWnd);
        EXPECT_EQ(size.cx, s(600));
        EXPECT_EQ(size.cy, s(400));
        // The rounded region follows the size.
        HRGN region = ::CreateRectRgn(0, 0, 0, 0);
        ASSERT_NE(::GetWindowRgn(hWnd, region), ERROR);
        RECT box = {};
        ::GetRgnBox(region, &box);
        ::DeleteObject(region);
        EXPECT_EQ(box.right, s(600));
        EXPECT_EQ(box.bottom, s(400));
        // Controls where their layout puts them (the pages lie 170 below the top).
        const RECT install = ControlInWindow(hWnd, L"start_install_btn");
        EXPECT_EQ(install.left, s(210));
        EXPECT_EQ(install.top, s(170) + s(148));
        EXPECT_EQ(install.right, s(390));
        EXPECT_EQ(install.bottom, s(170) + s(192));
        const RECT close = ControlInWindow(hWnd, L"close_btn");
        EXPECT_EQ(close.right - close.left, s(32));
        // Text made at the scaled size, not drawn small.
        const HFONT buttonFont = m_ui.Get<HFONT>([&] { return window.GetPaintManager().GetFont(3); });
        EXPECT_EQ(FontHeight(buttonFont), -ScaleFontByDpi(16, dpi));
        const HWND field = WaitForPathField(m_ui, window);
        ASSERT_NE(field, nullptr) << "the path field path_edit made no native window within 10 s";
        EXPECT_EQ(FontHeight(reinterpret_cast<HFONT>(::SendMessageW(field, WM_GETFONT, 0, 0))), -ScaleFontByDpi(13, dpi));
        HFONT unscaled = ::CreateFontW(-16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"微软雅黑");
        const double ratio = static_cast<double>(TextHeight(buttonFont)) / TextHeight(unscaled);
        ::DeleteObject(unscaled);
        EXPECT_NEAR(ratio, dpi / 96.0, 0.15 * dpi / 96.0);
        // The caption band drags down to its last row, the caption buttons never do.
        EXPECT_EQ(HitTest(hWnd, s(100), s(20)), HTCAPTION);
        EXPECT_EQ(HitTest(hWnd, s(300), s(170) - 1), HTCAPTION);
        EXPECT_EQ(HitTest(hWnd, s(300), s(170)), HTCLIENT);
        EXPECT_EQ(HitTest(hWnd, (close.left + close.right) / 2, (close.top + close.bottom) / 2), HTCLIENT);
    }

    void CheckBoxAt(HWND box, HWND owner, UINT dpi) {
        SCOPED_TRACE(testing::Message() << "box at " << dpi << " DPI");
        auto s = [dpi](int v) { return ScaleByDpi(v, dpi); };
        EXPECT_EQ(m_ui.Get<UINT>([&] { return MessageBoxObject(box)->GetPaintManager().GetDpi(); }),
                  dpi);
        const SIZE size = WindowSize(box);
        EXPECT_EQ(size.cx, s(400));
        EXPECT_EQ(size.cy, s(210));
        // Centred on the owner and kept inside the work area, as at 100 %.
        RECT o = {}, b = {};
        ::GetWindowRect(owner, &o);
        ::GetWindowRect(box, &b);
        MONITORINFO mi = {};
        mi.cbSize = sizeof mi;
        ::GetMonitorInfoW(::MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &mi);
        const POINT centred = ComputeCenteredOrigin(o, b, mi.rcWork);
        EXPECT_EQ(b.left, centred.x);
        EXPECT_EQ(b.top, centred.y);
        const RECT ok = ControlInWindow(box, L"ok");
        EXPECT_EQ(ok.left, s(172));
        EXPECT_EQ(ok.bottom, s(192));
        EXPECT_EQ(HitTest(box, s(200), s(48) - 1), HTCAPTION);
        EXPECT_EQ(HitTest(box, s(200), s(48)), HTCLIENT);
        EXPECT_EQ(HitTest(box, (ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2), HTCLIENT);
        const HFONT font = m_ui.Get<HFONT>([&] { return MessageBoxObject(box)->GetPaintManager().GetFont(1); });
        EXPECT_EQ(FontHeight(font), -ScaleFontByDpi(14, dpi));
        // The message takes as many lines as at 100 %: its font grows no faster than its box.
        const std::wstring text = m_ui.Get<std::wstring>(
            [&] { return MessageBoxObject(box)->GetPaintManager().FindControl(L"content")->GetText(); });
        HFONT unscaled = ::CreateFontW(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"微软雅黑");
        const RECT content = ControlInWindow(box, L"content");
        EXPECT_EQ(TextLines(font, text, content.right - content.left), TextLines(unscaled, text, 376 - 112)) << dpi;
        ::DeleteObject(unscaled);
    }

    // Every visible text of a window, and every button that shows only an image, against
    // what lies behind it: each one's picture is taken with and without it (WM_PRINTCLIENT, the
    // window's own painting) and compared. Prints a line per item; the lowest ratio is kept.
    void CheckContrast(HWND hWnd, CPaintManagerUI& pm, const std::string& where) {
        struct TItem {
            CControlUI* control;
            std::wstring text;
        };
        const std::vector<TItem> items = m_ui.Get<std::vector<TItem>>([&] {
            std::vector<TItem> out;
            pm.GetRoot()->ForEach([&](CControlUI* c) {
                if (!c->IsVisibleInTree() || c->IsKind(ControlKind::Edit) || c->IsKind(ControlKind::Container))
                    return;
                const CButtonUI* button = ControlCast<CButtonUI>(c);
                if (!c->GetText().empty() || (button && !button->GetNormalImage().empty()))
                    out.push_back({c, c->GetText()});
            });
            return out;
        });
        const UINT dpi = m_ui.Get<UINT>([&] { return pm.GetDpi(); });
        for (const TItem& item : items) {
            CScreenImage with, without;
            ASSERT_TRUE(CaptureClientPrint(hWnd, with));
            // A text is taken away (a space left, since a button without text would show its icon
            // instead); an icon-only button is hidden with what it draws.
            m_ui.Run([&] { item.text.empty() ? item.control->SetVisible(false) : item.control->SetText(L" "); });
            ASSERT_TRUE(CaptureClientPrint(hWnd, without));
            m_ui.Run([&] { item.text.empty() ? item.control->SetVisible(true) : item.control->SetText(item.text); });
            const RECT rc = m_ui.Get<RECT>([&] { return item.control->GetPos(); });
            const TContrast m = MeasureContrast(with.pixels, without.pixels, with.width, rc);
            double required = 3.0;
            std::string what = "icon";
            if (!item.text.empty()) {
                LOGFONTW lf = {};
                ::GetObjectW(m_ui.Get<HFONT>([&] { return pm.GetFont(item.control->GetFont()); }), sizeof lf, &lf);
                const double points = std::abs(lf.lfHeight) * 72.0 / dpi;
                required = RequiredTextRatio(points, lf.lfWeight >= FW_BOLD);
                char size[32];
                std::snprintf(size, sizeof size, "%.1f pt%s", points, lf.lfWeight >= FW_BOLD ? " bold" : "");
                what = Utf8(item.text) + " (" + size + ")";
            }
            EXPECT_TRUE(m.found) << where << ": " << what << " draws nothing";
            if (!m.found) continue;
            std::printf("contrast %-22s %5.2f:1 (needs %.1f) #%06lX on #%06lX  %s\n", where.c_str(), m.ratio, required,
                        static_cast<unsigned long>(m.ink), static_cast<unsigned long>(m.background), what.c_str());
            EXPECT_GE(m.ratio, required) << where << ": " << what;
            if (IsHighContrastOn()) {
                // Nothing of the skin's colours is left: the ink and what lies behind it are
                // the system's.
                EXPECT_TRUE(IsSystemColor(m.ink, {COLOR_WINDOWTEXT, COLOR_BTNTEXT, COLOR_HIGHLIGHTTEXT, COLOR_GRAYTEXT}))
                    << where << ": " << what << " drawn in #" << std::hex << m.ink;
                EXPECT_TRUE(IsSystemColor(m.background, {COLOR_WINDOW, COLOR_BTNFACE, COLOR_HIGHLIGHT}))
                    << where << ": " << what << " drawn on #" << std::hex << m.background;
            }
            if (m.ratio < m_lowestContrast) m_lowestContrast = m.ratio;
        }
    }

    static bool IsSystemColor(DWORD rgb, std::initializer_list<int> indexes) {
        for (int index : indexes)
            if ((SystemColorArgb(index) & 0xFFFFFF) == rgb) return true;
        return false;
    }

    static std::string Utf8(const std::wstring& text) {
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string out(n > 0 ? n - 1 : 0, '\0');
        if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
        return out;
    }

    double m_lowestContrast = 1e9;
    CUiThreadInvoker m_ui;
    CTempFolder m_logDir{L"log"};
};

TEST_F(ScaledWindowTest, TheProcessDeclaresItselfAwareAndSeesThePrefixScale) {
    // 0 unaware, 1 system, 2 per-monitor, 3 per-monitor v2.
    std::printf("declared DPI awareness: %d\n", static_cast<int>(g_awareness));
    // Each monitor's scale: Wine 8 takes the per-monitor level (it refuses version 2).
    EXPECT_TRUE(g_awareness == EDpiAwareness::PerMonitor || g_awareness == EDpiAwareness::PerMonitorV2);
    HWND probe = ::CreateWindowW(L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(GetWindowDpi(probe), PrefixDpi());
    ::DestroyWindow(probe);
}

TEST_F(ScaledWindowTest, TheMainWindowAndItsPagesAreLaidOutAtTheScale) {
    const UINT dpi = PrefixDpi();
    const std::string tag = "dpi" + std::to_string(dpi) + "_";
    CMainWnd window(::GetModuleHandleW(nullptr));
    RunWindow(window, [&](HWND hWnd) {
        CheckMainWindowAt(hWnd, window, dpi);
        ::Sleep(300);
        for (int page : {0, 1, 2}) {
            static const char* const kNames[] = {"page0_setup", "page1_progress", "page2_finished"};
            if (page > 0) ShowPage(m_ui, window, page);
            ASSERT_TRUE(SaveScreenshot(tag + kNames[page]));
            if (dpi == kBaseDpi) ExpectSameAsBefore(tag + kNames[page], kNames[page]);
        }
    });
}

TEST_F(ScaledWindowTest, BoxesAreLaidOutAtTheScale) {
    const UINT dpi = PrefixDpi();
    ForEachBox([&](HWND box, bool error, HWND owner) {
        CheckBoxAt(box, owner, dpi);
        const std::string name = error ? "box_error" : "box_success";
        if (SaveScreenshot("dpi" + std::to_string(dpi) + "_" + name) && dpi == kBaseDpi)
            ExpectSameAsBefore("dpi" + std::to_string(dpi) + "_" + name, name.c_str());
    });
}

// WCAG 2.x: 4.5:1 for text, 3:1 for large text and for icons, measured on the pictures of every
// page and box at this scale. Run on its own (ui.contrast_*) so that a skin of one's own can be
// checked without the pictures of the default skin.
// With a high-contrast scheme (ui.contrast_hc_*), the same measures, and also that every text
// and icon is drawn in the scheme's colours; pictures of each page and box, the focus shown.
TEST_F(ScaledWindowTest, ContrastOfEveryTextAndIcon) {
    const std::string scheme = HighContrastScheme();
    const std::string tag = "dpi" + std::to_string(PrefixDpi()) + (scheme.empty() ? "" : " hc-" + scheme) + " ";
    const std::string shots = "high-contrast/hc-" + scheme + "-";
    if (!scheme.empty()) CPaintManagerUI::ShowFocusMark(true);
    CMainWnd window(::GetModuleHandleW(nullptr));
    RunWindow(window, [&](HWND hWnd) {
        WaitForPathField(m_ui, window);
        for (int page : {0, 1, 2}) {
            static const char* const kNames[] = {"page0_setup", "page1_progress", "page2_finished"};
            if (page > 0) ShowPage(m_ui, window, page);
            CheckContrast(hWnd, window.GetPaintManager(), tag + "page " + std::to_string(page));
            if (!scheme.empty()) {
                EXPECT_TRUE(SaveScreenshot(shots + kNames[page]));
            }
        }
    });
    ForEachBox([&](HWND box, bool error, HWND) {
        CheckContrast(box, MessageBoxObject(box)->GetPaintManager(), tag + (error ? "error box" : "success box"));
        if (!scheme.empty()) {
            EXPECT_TRUE(SaveScreenshot(shots + (error ? "box_error" : "box_success")));
        }
    });
    CPaintManagerUI::ShowFocusMark(false);
    std::printf("lowest contrast at %u DPI%s: %.2f:1\n", PrefixDpi(), scheme.empty() ? "" : (", hc-" + scheme).c_str(),
                m_lowestContrast);
}

// The system's high-contrast setting changes while the main window and a box are open: what
// the system sends then (WM_SETTINGCHANGE for SPI_SETHIGHCONTRAST, WM_SYSCOLORCHANGE) makes
// both paint in the scheme's colours at once, and switching back gives the very same screen as
// before. Read from the screen, not from the windows' own painting.
TEST_F(ScaledWindowTest, HighContrastSwitchedWhileTheWindowsAreOpen) {
    const std::string scheme = HighContrastScheme();
    if (scheme.empty()) GTEST_SKIP() << "runs with a high-contrast scheme (WINE_TEST_HC)";
    const std::string shots = "high-contrast/hc-" + scheme + "-live_";
    CScopedHooks<ToolkitTestHooks> hooks(g_toolkitTestHooks);
    auto switchTo = [&](bool on) {
        hooks->highContrast = on ? 1 : 0;
        DWORD_PTR unused = 0;
        ::SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0, SMTO_ABORTIFHUNG, 5000,
                              &unused);
        ::SendMessageTimeoutW(HWND_BROADCAST, WM_SYSCOLORCHANGE, 0, 0, SMTO_ABORTIFHUNG, 5000, &unused);
        ::Sleep(500);
    };
    auto screen = [](const std::string& name) {
        EXPECT_TRUE(SaveScreenshot(name));
        return DecodeImage(ReadWholeFile(L"Z:" + Wide(TEST_SCREENSHOT_DIR) + L"/" + Wide(name) + L".png"));
    };
    // The screen's colour at a point of a window, 0x00RRGGBB.
    auto at = [](const TImageInfo& shot, HWND hWnd, int x, int y) -> DWORD {
        RECT wr = {};
        ::GetWindowRect(hWnd, &wr);
        const unsigned char* p = ImagePixels(shot) + (static_cast<size_t>(wr.top + y) * shot.width + wr.left + x) * 4;
        return (p[2] << 16) | (p[1] << 8) | p[0];
    };
    const DWORD window = SystemColorArgb(COLOR_WINDOW) & 0xFFFFFF;
    // Off when the windows open.
    hooks->highContrast = 0;
    RefreshHighContrast();
    CMainWnd main(::GetModuleHandleW(nullptr));
    RunWindow(main, [&](HWND hWnd) {
        WaitForPathField(m_ui, main);
        CTestThread holder;
        const HWND box = OpenBox(hWnd, true, holder);
        ASSERT_NE(box, nullptr);
        // Half outside its owner: xwd, which takes the pictures, draws a window lying wholly
        // inside another one black.
        RECT wr = {};
        ::GetWindowRect(hWnd, &wr);
        ::SetWindowPos(box, nullptr, wr.right - ScaleByDpi(200, PrefixDpi()), wr.top + ScaleByDpi(120, PrefixDpi()), 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ::Sleep(300);
        // Points on the header's gradient and on the box's background, clear of any text.
        const POINT header = {ScaleByDpi(300, PrefixDpi()), ScaleByDpi(150, PrefixDpi())};
        const POINT boxGround = {ScaleByDpi(8, PrefixDpi()), ScaleByDpi(150, PrefixDpi())};
        const auto before = screen(shots + "0_off");
        ASSERT_TRUE(before);
        EXPECT_NE(at(*before, hWnd, header.x, header.y), window);

        switchTo(true);
        const auto on = screen(shots + "1_on");
        ASSERT_TRUE(on);
        EXPECT_EQ(at(*on, hWnd, header.x, header.y), window) << std::hex << at(*on, hWnd, header.x, header.y);
        EXPECT_EQ(at(*on, box, boxGround.x, boxGround.y), window) << std::hex << at(*on, box, boxGround.x, boxGround.y);

        switchTo(false);
        const auto after = screen(shots + "2_off_again");
        ASSERT_TRUE(after);
        ASSERT_EQ(after->width, before->width);
        size_t differing = 0;
        for (size_t i = 0; i < static_cast<size_t>(before->width) * before->height; ++i)
            if (std::memcmp(ImagePixels(*before) + i * 4, ImagePixels(*after) + i * 4, 4) != 0) ++differing;
        EXPECT_EQ(differing, 0u) << "pixels that differ from the picture before the switch";
        CloseBox(box, holder);
    });
}

TEST_F(ScaledWindowTest, AMoveToAMonitorOfAnotherScaleLaysEverythingOutAgain) {
    const UINT dpi = PrefixDpi();
    const UINT other = dpi == 192 ? 120 : 192;
    const std::string tag = "dpi" + std::to_string(dpi) + "_moved_to_" + std::to_string(other);
    CMainWnd window(::GetModuleHandleW(nullptr));
    RunWindow(window, [&](HWND hWnd) {
        CTestThread holder;
        const HWND box = OpenBox(hWnd, true, holder);
        ASSERT_NE(box, nullptr);
        for (UINT to : {other, dpi}) {
            // What the system sends: the new DPI in both words, and where the window should go.
            RECT wr = {};
            ::GetWindowRect(hWnd, &wr);
            RECT suggested = {wr.left + 8, wr.top + 6, wr.left + 8 + ScaleByDpi(600, to), wr.top + 6 + ScaleByDpi(400, to)};
            ::SendMessageW(hWnd, WM_DPICHANGED, MAKEWPARAM(to, to), reinterpret_cast<LPARAM>(&suggested));
            // Laid out again on the next paint.
            ::RedrawWindow(hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            ::Sleep(300);
            ::GetWindowRect(hWnd, &wr);
            EXPECT_TRUE(::EqualRect(&wr, &suggested)) << "to " << to;
            CheckMainWindowAt(hWnd, window, to);
            CheckBoxAt(box, hWnd, to);
            if (to == other) SaveScreenshot(tag);
        }
        CloseBox(box, holder);
    });
}

}  // namespace
