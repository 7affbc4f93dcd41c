#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "SystemTimerLog.h"
#include "UiTestSupport.h"
#include "support/ModuleDirectory.h"
#include "install/InstallOutcome.h"
#include "install/InstallTestHooks.h"
#include "install/InstallWorker.h"
#include "support/LogFile.h"
#include "support/ScopedHooks.h"
#include "support/ThreadManager.h"
#include "toolkit/Toolkit.h"
#include "ui/MainWnd.h"
#include "ui/MessageBoxWnd.h"

namespace {

const wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kavro加速器";
const wchar_t kErrorBox[] = L"CMessageBoxErrorWnd";
const wchar_t kSuccessBox[] = L"CMessageBoxSuccessWnd";

void SetUninstallString(const wchar_t* value) {
    if (!value) {
        ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kUninstallKey);
        return;
    }
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &key, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(key, L"UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                     static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
}

// What a message box shows, read on the window thread.
struct BoxContent {
    std::wstring text, tooltip, ok, cancel;
    HWND owner = nullptr;
};

BoxContent ReadBox(const CUiThreadInvoker& ui, HWND box) {
    BoxContent seen;
    ui.Run([&] {
        CSkinnedMessageBox* object = MessageBoxObject(box);
        if (!object) return;
        CPaintManagerUI& pm = object->GetPaintManager();
        if (CControlUI* c = pm.FindControl(L"content")) {
            seen.text = c->GetText();
            seen.tooltip = c->GetToolTip();
        }
        if (CControlUI* c = pm.FindControl(L"ok")) seen.ok = c->GetText();
        if (CControlUI* c = pm.FindControl(L"cancel")) seen.cancel = c->GetText();
    });
    seen.owner = ::GetWindow(box, GW_OWNER);
    return seen;
}

// Waits for a box of the class and for its first layout (texts set), then returns it.
HWND WaitForBox(const CUiThreadInvoker& ui, const wchar_t* cls, DWORD timeoutMs = 10000) {
    HWND box = WaitForTopWindow(cls, timeoutMs);
    if (!box) return nullptr;
    if (!WaitUntil([&] { return !ReadBox(ui, box).text.empty(); }, timeoutMs))
        ADD_FAILURE() << "the box never showed its text";
    return box;
}

// The install worker of these windows waits at a gate before it reads its inputs, so that a test
// sees the install running as long as it wants. This test program carries no payload, so a
// released worker fails at once with "no resource".
class CGatedMainWnd : public CMainWnd {
public:
    CGatedMainWnd() : CMainWnd(::GetModuleHandleW(nullptr)) {
        m_hGate = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~CGatedMainWnd() override { ::SetEvent(m_hGate); }
    std::wstring GetInstallPath() override {
        ++m_nRuns;
        ::WaitForSingleObject(m_hGate, 30000);
        return CMainWnd::GetInstallPath();
    }
    void OpenGate() { ::SetEvent(m_hGate); }
    void CloseGate() { ::ResetEvent(m_hGate); }
    int Runs() const { return m_nRuns; }

private:
    HANDLE m_hGate = nullptr;
    std::atomic<int> m_nRuns{0};
};

// Records what the progress control holds after each of its timer notifications.
class CProgressRecorder : public INotifyUI {
public:
    CControlUI* m_pProgress = nullptr;
    std::vector<std::pair<UINT_PTR, float>> m_ticks;
    // Ticks of another control's timer, set by the test as a clock.
    CControlUI* m_pClock = nullptr;
    int m_clockTicks = 0;
    // Starts recording the window's progress ticks (on the window's thread).
    void Listen(const CUiThreadInvoker& ui, CMainWnd& window) {
        ui.Run([&] {
            m_pProgress = window.GetPaintManager().FindControl(L"progress_val");
            window.GetPaintManager().AddNotifier(this);
        });
    }
    void Notify(TNotifyUI& msg) override {
        if (msg.sType == kNotifyTimer && msg.pSender == m_pProgress) {
            EXPECT_EQ(msg.wParam, 4097u);
            m_ticks.emplace_back(m_pProgress->GetTag(), m_pProgress->GetRelativePos().fRight);
        } else if (msg.sType == kNotifyTimer && msg.pSender == m_pClock) {
            ++m_clockTicks;
        }
    }
    // Runs a clock of the bar's interval on the same window for `ticks` ticks: a timer of the
    // window that should have stopped would have ticked meanwhile, however busy the machine is.
    bool RunClock(const CUiThreadInvoker& ui, CMainWnd& window, int ticks) {
        ui.Run([&] {
            m_pClock = window.GetPaintManager().FindControl(L"start_exe_btn");
            m_clockTicks = 0;
            window.GetPaintManager().SetTimer(m_pClock, 99, 40);
        });
        const bool ran = WaitUntil([&] { return ui.Get<int>([&] { return m_clockTicks; }) >= ticks; }, 30000);
        ui.Run([&] { window.GetPaintManager().KillTimer(m_pClock, 99); });
        return ran;
    }
};

class MainWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitSkinForTests(); }

    void SetUp() override {
        g_strModuleDir = L"C:\\setup\\";
        m_logPath = m_logDir.Path() + L"\\log.txt";
        g_LogFile.SetLogFile(m_logPath, 1024);
        SetUninstallString(nullptr);
    }
    void TearDown() override { SetUninstallString(nullptr); }

    void RunWindow(CMainWnd& window, const std::function<void(HWND)>& script) {
        RunMainWindow(window, script);
    }

    // Waits for the window-init step to have filled the field and for the field's native
    // window, made after the first picture: the window's start-up is then over, and what a test
    // does next does not meet it halfway.
    static bool WaitForInit(const CUiThreadInvoker& ui, CMainWnd& window) {
        return WaitUntil(
            [&] {
                return ui.Get<bool>([&] {
                    auto* edit = window.GetPaintManager().FindControlAs<CEditUI>(L"path_edit");
                    return edit && !edit->GetText().empty() && edit->GetNativeWindow();
                });
            },
            10000);
    }

    static std::wstring Text(const CUiThreadInvoker& ui, CMainWnd& window, const wchar_t* name) {
        return ui.Get<std::wstring>([&] {
            CControlUI* c = window.GetPaintManager().FindControl(name);
            return c ? c->GetText() : std::wstring(L"<missing>");
        });
    }
    static std::wstring ToolTip(const CUiThreadInvoker& ui, CMainWnd& window, const wchar_t* name) {
        return ui.Get<std::wstring>([&] {
            CControlUI* c = window.GetPaintManager().FindControl(name);
            return c ? c->GetToolTip() : std::wstring(L"<missing>");
        });
    }
    static void SetText(const CUiThreadInvoker& ui, CMainWnd& window, const std::wstring& text) {
        ui.Run([&] { window.GetPaintManager().FindControl(L"path_edit")->SetText(text); });
    }
    static MainPage Page(const CUiThreadInvoker& ui, CMainWnd& window) {
        return ui.Get<MainPage>([&] {
            return static_cast<MainPage>(
                window.GetPaintManager().FindControlAs<CTabLayoutUI>(L"childpage_tab")->GetCurSel());
        });
    }
    static std::pair<UINT_PTR, float> Progress(const CUiThreadInvoker& ui, CMainWnd& window) {
        return ui.Get<std::pair<UINT_PTR, float>>([&] {
            CControlUI* p = window.GetPaintManager().FindControl(L"progress_val");
            return std::make_pair(p->GetTag(), p->GetRelativePos().fRight);
        });
    }

    CTempFolder m_logDir{L"log"};
    std::wstring m_logPath;
};

struct DefaultFolderCase {
    const wchar_t* uninstallString;  // null: no earlier install
    const wchar_t* field;
};

TEST_F(MainWindowTest, StartsWithTheEarlierInstallsFolderOrTheSystemDrive) {
    const DefaultFolderCase cases[] = {
        {L"D:\\Games\\kavro\\unins000.exe", L"D:\\Games\\kavro"},
        {L"D:/Games/kavro/unins000.exe", L"D:/Games/kavro"},
        {L"unins000.exe", L"C:\\kavro"},
        {nullptr, L"C:\\kavro"},
    };
    bool shot = false;
    for (const DefaultFolderCase& c : cases) {
        SetUninstallString(c.uninstallString);
        CUiThreadInvoker ui;
        CMainWnd window(::GetModuleHandleW(nullptr));
        RunWindow(window, [&](HWND) {
            ASSERT_TRUE(WaitForInit(ui, window));
            EXPECT_EQ(Text(ui, window, L"path_edit"), c.field);
            EXPECT_EQ(ToolTip(ui, window, L"path_edit"), c.field);
            EXPECT_EQ(Page(ui, window), MainPage::Setup);
            if (!c.uninstallString && !shot) {
                // For a look, not a check: the picture is not judged here.
                ::Sleep(300);
                SaveScreenshot("page0_setup");
                shot = true;
            }
        });
    }
}

TEST_F(MainWindowTest, TheTooltipFollowsEveryChangeOfTheText) {
    CUiThreadInvoker ui;
    CMainWnd window(::GetModuleHandleW(nullptr));
    RunWindow(window, [&](HWND) {
        ASSERT_TRUE(WaitForInit(ui, window));
        // Typing reaches the native field; the toolkit reports it as "textchanged".
        const HWND edit = WaitForPathField(ui, window);
        ASSERT_NE(edit, nullptr);
        for (const wchar_t* text : {L"E:\\Programs\\kavro", L"", L"相对路径"}) {
            ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
            EXPECT_EQ(Text(ui, window, L"path_edit"), text);
            EXPECT_EQ(ToolTip(ui, window, L"path_edit"), text);
        }
    });
}

TEST_F(MainWindowTest, ProgressWalksTo96ThenAFailureResetsItAndIsLogged) {
    CUiThreadInvoker ui;
    CGatedMainWnd window;
    CProgressRecorder recorder;
    RunWindow(window, [&](HWND hWnd) {
        ASSERT_TRUE(WaitForInit(ui, window));
        recorder.Listen(ui, window);
        CTempFolder folderTemp(L"target");
        const std::wstring folder = folderTemp.Path();
        SetText(ui, window, folder);
        ASSERT_TRUE(ClickControl(hWnd, L"start_install_btn"));
        ASSERT_TRUE(WaitUntil([&] { return Page(ui, window) == MainPage::Progress; }, 5000));
        EXPECT_TRUE(window.IsInstallRunning());

        // 19 steps of 40 ms and one stopping tick; then a clock of 15 ticks, and it stays stopped.
        ASSERT_TRUE(
            WaitUntil([&] { return ui.Get<size_t>([&] { return recorder.m_ticks.size(); }) >= 20; }, 10000));
        ASSERT_TRUE(recorder.RunClock(ui, window, 15));
        SaveScreenshot("page1_progress");
        const auto ticks = ui.Get<std::vector<std::pair<UINT_PTR, float>>>([&] { return recorder.m_ticks; });
        ASSERT_EQ(ticks.size(), 20u) << "the timer must stop on the 20th tick";
        for (size_t i = 0; i < 19; ++i) {
            const UINT_PTR tag = 1 + 5 * (i + 1);
            EXPECT_EQ(ticks[i].first, tag) << i;
            EXPECT_EQ(ticks[i].second, static_cast<float>(tag) / 100.0f) << i;
        }
        EXPECT_EQ(ticks[19].first, 96u) << "the stopping tick leaves the tag";
        EXPECT_EQ(ticks[19].second, 0.96f);
        EXPECT_EQ(Progress(ui, window).second, 0.96f);

        // The worker reads its inputs once, on its own thread: the folder as typed.
        window.OpenGate();
        const HWND box = WaitForBox(ui, kErrorBox);
        ASSERT_NE(box, nullptr);
        const BoxContent seen = ReadBox(ui, box);
        EXPECT_EQ(seen.text, L"没有找到资源包！");
        EXPECT_EQ(seen.owner, hWnd);
        EXPECT_EQ(Page(ui, window), MainPage::Setup);
        EXPECT_EQ(Progress(ui, window), std::make_pair(UINT_PTR(96), 0.01f));
        EXPECT_FALSE(window.IsInstallRunning());
        EXPECT_EQ(window.Runs(), 1);
        SaveScreenshot("box_error_install_failed");
        ASSERT_TRUE(ClickControl(box, L"ok"));
        ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(box); }, 5000));
        EXPECT_NE(ReadUtf16File(m_logPath).find(L"安装失败wParam=2,lParam=0"), std::wstring::npos);

        // A second start begins the walk at 1 again.
        ui.Run([&] { recorder.m_ticks.clear(); });
        window.CloseGate();
        ASSERT_TRUE(ClickControl(hWnd, L"start_install_btn"));
        ASSERT_TRUE(
            WaitUntil([&] { return ui.Get<size_t>([&] { return recorder.m_ticks.size(); }) >= 1; }, 5000));
        EXPECT_EQ(ui.Get<UINT_PTR>([&] { return recorder.m_ticks[0].first; }), 6u);
        window.OpenGate();
        const HWND second = WaitForBox(ui, kErrorBox);
        ASSERT_NE(second, nullptr);
        ClickControl(second, L"ok");
        WaitUntil([&] { return !::IsWindow(second); }, 5000);
        EXPECT_EQ(window.Runs(), 2);
    });
    ui.Run([] {});
}

// The bar moves every 40 ms: the window asks the system for a timer of that interval (what
// the ticks' spacing would show only on an idle machine). An outcome that comes before the bar
// has reached its end stops it there and for good.
TEST_F(MainWindowTest, TheProgressTimerAsksFor40msAndStopsWhenTheOutcomeComesFirst) {
    CSystemTimerLog timers;
    ASSERT_TRUE(timers.Installed());
    CUiThreadInvoker ui;
    CGatedMainWnd window;
    CProgressRecorder recorder;
    RunWindow(window, [&](HWND hWnd) {
        ASSERT_TRUE(WaitForInit(ui, window));
        recorder.Listen(ui, window);
        CTempFolder earlyTemp(L"early");
        SetText(ui, window, earlyTemp.Path());
        const size_t before = timers.CallsOn(hWnd).size();
        ASSERT_TRUE(ClickControl(hWnd, L"start_install_btn"));
        ASSERT_TRUE(
            WaitUntil([&] { return ui.Get<size_t>([&] { return recorder.m_ticks.size(); }) >= 8; }, 10000));
        std::vector<CSystemTimerLog::Call> calls = timers.CallsOn(hWnd);
        calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(before));
        ASSERT_EQ(calls.size(), 1u) << "one timer for the bar, set once";
        EXPECT_TRUE(calls[0].set);
        EXPECT_EQ(calls[0].elapse, 40u);
        const UINT_PTR barTimer = calls[0].id;

        ::PostMessageW(hWnd, WM_INSTALL_DONE, 0, 0);
        ASSERT_TRUE(WaitUntil([&] { return Page(ui, window) == MainPage::Finished; }, 5000));
        const size_t atOutcome = ui.Get<size_t>([&] { return recorder.m_ticks.size(); });
        EXPECT_LT(atOutcome, 20u) << "the bar had finished before the outcome";
        calls = timers.CallsOn(hWnd);
        calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(before));
        ASSERT_EQ(calls.size(), 2u) << "the outcome did not stop the bar's timer (or set another)";
        EXPECT_FALSE(calls[1].set);
        EXPECT_EQ(calls[1].id, barTimer);
        ASSERT_TRUE(recorder.RunClock(ui, window, 10));
        EXPECT_EQ(ui.Get<size_t>([&] { return recorder.m_ticks.size(); }), atOutcome)
            << "the timer still runs on the finished page";
        EXPECT_EQ(Progress(ui, window).second, 1.0f);
    });
}

// While an install runs its page hides the setup controls, but the keyboard focus may stay on
// one of them: Enter must not start a second worker into the same folder.
TEST_F(MainWindowTest, EnterDuringAnInstallStartsNoSecondWorker) {
    CTempFolder twice(L"twice");
    CUiThreadInvoker ui;
    CGatedMainWnd window;
    RunWindow(window, [&](HWND hWnd) {
        ASSERT_TRUE(WaitForInit(ui, window));
        SetText(ui, window, twice.Path());
        ASSERT_TRUE(ClickControl(hWnd, L"start_install_btn"));
        ASSERT_TRUE(WaitUntil([&] { return Page(ui, window) == MainPage::Progress; }, 5000));
        ASSERT_TRUE(WaitUntil([&] { return window.Runs() == 1; }, 5000));
        ui.Run([&] {
            window.GetPaintManager().SetFocus(window.GetPaintManager().FindControl(L"start_install_btn"));
        });
        ::SendMessageW(hWnd, WM_KEYDOWN, VK_RETURN, 0);
        ::Sleep(300);
        EXPECT_EQ(window.Runs(), 1);
        window.OpenGate();
        const HWND box = WaitForBox(ui, kErrorBox);
        ASSERT_NE(box, nullptr);
        ClickControl(box, L"ok");
        WaitUntil([&] { return !::IsWindow(box); }, 5000);
        EXPECT_EQ(window.Runs(), 1);
    });
}

// A gated window that also records the shutdown reasons it registers (null: withdrawn), and
// still registers them with the system.
class CSessionMainWnd : public CGatedMainWnd {
public:
    std::vector<std::wstring> Reasons() {
        CSectionGuard lock(&m_lock);
        return m_reasons;
    }

protected:
    void SetShutdownBlockReason(const wchar_t* reason) override {
        {
            CSectionGuard lock(&m_lock);
            m_reasons.push_back(reason ? reason : L"<withdrawn>");
        }
        CGatedMainWnd::SetShutdownBlockReason(reason);
    }

private:
    CSectionLock m_lock;
    std::vector<std::wstring> m_reasons;
};

// What the system asks before the session ends, as it asks it: sent from another thread, for a
// shutdown (lParam 0) and for a sign-out.
LRESULT QueryEndSession(HWND hWnd, LPARAM why) {
    DWORD_PTR answer = 12345;
    if (!::SendMessageTimeoutW(hWnd, WM_QUERYENDSESSION, 0, why, SMTO_NORMAL, 5000, &answer)) return -1;
    return static_cast<LRESULT>(answer);
}

const wchar_t kReason[] = L"正在安装Kavro加速器，请稍候…";

// While the worker runs the session's end is refused, with the reason registered when the
// install started and withdrawn when its outcome came; a session end that is called off
// changes nothing.
TEST_F(MainWindowTest, WhileAnInstallRunsTheSessionsEndWaitsWithItsReason) {
    CUiThreadInvoker ui;
    CSessionMainWnd window;
    RunWindow(window, [&](HWND hWnd) {
        ASSERT_TRUE(WaitForInit(ui, window));
        for (LPARAM why : {LPARAM(0), LPARAM(ENDSESSION_LOGOFF)})
            EXPECT_EQ(QueryEndSession(hWnd, why), TRUE) << "before the install, " << why;
        EXPECT_TRUE(window.Reasons().empty());

        CTempFolder folderTemp(L"session");
        SetText(ui, window, folderTemp.Path());
        ASSERT_TRUE(ClickControl(hWnd, L"start_install_btn"));
        ASSERT_TRUE(WaitUntil([&] { return window.Runs() == 1; }, 5000));
        EXPECT_EQ(window.Reasons(), std::vector<std::wstring>{kReason});
        for (LPARAM why : {LPARAM(0), LPARAM(ENDSESSION_LOGOFF)})
            EXPECT_EQ(QueryEndSession(hWnd, why), FALSE) << "during the install, " << why;

        ::SendMessageW(hWnd, WM_ENDSESSION, FALSE, 0);
        ::Sleep(500);
        EXPECT_TRUE(::IsWindow(hWnd));
        EXPECT_EQ(Page(ui, window), MainPage::Progress);
        EXPECT_TRUE(window.IsInstallRunning());

        // The outcome (this program has no payload) ends the install and withdraws the reason.
        window.OpenGate();
        const HWND box = WaitForBox(ui, kErrorBox);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(window.Reasons(), (std::vector<std::wstring>{kReason, L"<withdrawn>"}));
        EXPECT_EQ(QueryEndSession(hWnd, 0), TRUE) << "after the outcome";
        ClickControl(box, L"ok");
        ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(box); }, 5000));
    });
}

struct SessionEndCase {
    const char* what;
    bool installing;
    bool closeQuestionOpen;
};

// A session that ends all the same ends the installer as a confirmed close does, during an
// install too (the worker waits at its gate here, as if it were unpacking), and with the close
// question open; nothing is logged.
TEST_F(MainWindowTest, AnEndingSessionClosesTheWindow) {
    const SessionEndCase cases[] = {
        {"setup page", false, false},
        {"installing", true, false},
        {"installing, close question open", true, true},
    };
    for (const SessionEndCase& c : cases) {
        SCOPED_TRACE(c.what);
        CUiThreadInvoker ui;
        CSessionMainWnd window;
        CTempFolder folderTemp(L"ending");
        RunWindow(window, [&](HWND hWnd) {
            ASSERT_TRUE(WaitForInit(ui, window));
            if (c.installing) {
                SetText(ui, window, folderTemp.Path());
                ASSERT_TRUE(ClickControl(hWnd, L"start_install_btn"));
                ASSERT_TRUE(WaitUntil([&] { return window.Runs() == 1; }, 5000));
                EXPECT_EQ(QueryEndSession(hWnd, 0), FALSE);
            }
            if (c.closeQuestionOpen) {
                ASSERT_TRUE(ClickControl(hWnd, L"close_btn"));
                ASSERT_NE(WaitForBox(ui, kErrorBox), nullptr);
            }
            DWORD_PTR answer = 0;
            EXPECT_TRUE(::SendMessageTimeoutW(hWnd, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 5000, &answer));
            EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(hWnd); }, 5000)) << "the window is still there";
            EXPECT_EQ(FindTopWindow(kErrorBox), nullptr);
        });
        EXPECT_EQ(ReadUtf16File(m_logPath), L"");
    }
}

struct FailureCase {
    long code;
    long detail;
    const wchar_t* text;
    const wchar_t* record;
};

TEST_F(MainWindowTest, EachFailureShowsItsTextAndLogsOneRecord) {
    const FailureCase cases[] = {
        {1, 0, L"没有选择安装路径！", L"安装失败wParam=1,lParam=0"},
        {2, 0, L"没有找到资源包！", L"安装失败wParam=2,lParam=0"},
        {3, 0, L"没有找到资源包2！", L"安装失败wParam=3,lParam=0"},
        {4, 0, L"资源包大小错误！", L"安装失败wParam=4,lParam=0"},
        {5, 512, L"安装包解压失败！err=512", L"安装失败wParam=5,lParam=512"},
        {5, 83886080, L"安装包解压失败！err=83886080", L"安装失败wParam=5,lParam=83886080"},
        {5, -1, L"安装包解压失败！err=-1", L"安装失败wParam=5,lParam=-1"},
        // The rest of what the fault sweep's runs end with (docs/fault-sweep.md): a failed
        // write, an archive handle that could not be had, a run out of memory.
        {5, 1024, L"安装包解压失败！err=1024", L"安装失败wParam=5,lParam=1024"},
        {5, 3, L"安装包解压失败！err=3", L"安装失败wParam=5,lParam=3"},
        {6, 8, L"未知错误！", L"安装失败wParam=6,lParam=8"},
        {0, 0, L"未知错误！", L"安装失败wParam=0,lParam=0"},
        {6, 7, L"未知错误！", L"安装失败wParam=6,lParam=7"},
    };
    CUiThreadInvoker ui;
    CMainWnd window(::GetModuleHandleW(nullptr));
    RunWindow(window, [&](HWND hWnd) {
        ASSERT_TRUE(WaitForInit(ui, window));
        size_t records = 0;
        for (const FailureCase& c : cases) {
            ui.Run([&] {
                window.GetPaintManager()
                    .FindControlAs<CTabLayoutUI>(L"childpage_tab")
                    ->SelectItem(static_cast<int>(MainPage::Progress));
            });
            ::PostMessageW(hWnd, WM_INSTALL_FAILED, static_cast<WPARAM>(c.code),
                           static_cast<LPARAM>(c.detail));
            const HWND box = WaitForBox(ui, kErrorBox);
            ASSERT_NE(box, nullptr) << c.code;
            const BoxContent seen = ReadBox(ui, box);
            EXPECT_EQ(seen.text, c.text);
            EXPECT_EQ(seen.ok, L"确定");
            EXPECT_EQ(seen.cancel, L"取消");
            EXPECT_EQ(Page(ui, window), MainPage::Setup);
            EXPECT_EQ(Progress(ui, window).second, 0.01f);
            const std::wstring log = ReadUtf16File(m_logPath);
            EXPECT_NE(log.find(std::wstring(L"[.\\MainWnd 389]") + c.record), std::wstring::npos) << c.code;
            ++records;
            size_t lines = 0;
            for (size_t at = log.find(L"安装失败"); at != std::wstring::npos;
                 at = log.find(L"安装失败", at + 1))
                ++lines;
            EXPECT_EQ(lines, records);
            ClickControl(box, L"cancel");
            ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(box); }, 5000));
        }
    });
}

// The system refuses the worker thread: no outcome would ever come, so the window goes the
// way of a failed install at once.
class CNoThreadMainWnd : public CMainWnd {
public:
    CNoThreadMainWnd() : CMainWnd(::GetModuleHandleW(nullptr)) {}
    std::atomic<int> m_nAttempts{0};

protected:
    DWORD StartInstallWorker() override {
        ++m_nAttempts;
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
};

TEST_F(MainWindowTest, AWorkerThatCannotStartLeadsBackToTheSetupPageWithTheFailureBox) {
    CUiThreadInvoker ui;
    CNoThreadMainWnd window;
    RunWindow(window, [&](HWND hWnd) {
        ASSERT_TRUE(WaitForInit(ui, window));
        CTempFolder nothreadTemp(L"nothread");
        SetText(ui, window, nothreadTemp.Path());
        ASSERT_TRUE(ClickControl(hWnd, L"start_install_btn"));
        const HWND box = WaitForBox(ui, kErrorBox);
        ASSERT_NE(box, nullptr) << "no failure box";
        EXPECT_EQ(window.m_nAttempts, 1);
        EXPECT_EQ(ReadBox(ui, box).text, L"未知错误！");
        EXPECT_EQ(Page(ui, window), MainPage::Setup);
        EXPECT_EQ(Progress(ui, window).second, 0.01f);
        EXPECT_FALSE(window.IsInstallRunning());
        const std::wstring log = ReadUtf16File(m_logPath);
        EXPECT_NE(log.find(L"[.\\MainWnd 389]安装失败wParam=6,lParam=8"), std::wstring::npos)
            << std::string(log.begin(), log.end());
        ::Sleep(300);
        SaveScreenshot("no_worker_thread");
        ClickControl(box, L"ok");
        ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(box); }, 5000));
        // The setup page works as before: the next click tries again.
        ASSERT_TRUE(ClickControl(hWnd, L"start_install_btn"));
        const HWND again = WaitForBox(ui, kErrorBox);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(window.m_nAttempts, 2);
        ClickControl(again, L"ok");
        WaitUntil([&] { return !::IsWindow(again); }, 5000);
    });
}

void* volatile g_allocationSink = nullptr;

// An allocation the heap cannot give, as the worker's first step.
void RunOutOfMemory(InstallMoment moment) {
    if (moment == InstallMoment::InputsRead) g_allocationSink = ::operator new(static_cast<size_t>(-1) / 2);
}

// The worker thread runs out of memory: the window hears of it as of a worker that could not
// start, instead of waiting on its progress page for ever.
TEST_F(MainWindowTest, AWorkerThatRunsOutOfMemoryLeadsBackToTheSetupPageWithTheFailureBox) {
    CUiThreadInvoker ui;
    CMainWnd window(::GetModuleHandleW(nullptr));
    CScopedHooks<InstallTestHooks> hooks(g_installTestHooks);
    hooks->atInstallMoment = &RunOutOfMemory;
    RunWindow(window, [&](HWND hWnd) {
        ASSERT_TRUE(WaitForInit(ui, window));
        CTempFolder folderTemp(L"nomemory");
        SetText(ui, window, folderTemp.Path());
        ASSERT_TRUE(ClickControl(hWnd, L"start_install_btn"));
        const HWND box = WaitForBox(ui, kErrorBox);
        ASSERT_NE(box, nullptr) << "no failure box: the window still waits for the worker";
        EXPECT_EQ(ReadBox(ui, box).text, L"未知错误！");
        EXPECT_EQ(Page(ui, window), MainPage::Setup);
        EXPECT_EQ(Progress(ui, window).second, 0.01f);
        EXPECT_FALSE(window.IsInstallRunning());
        const std::wstring log = ReadUtf16File(m_logPath);
        EXPECT_NE(log.find(L"[.\\MainWnd 389]安装失败wParam=6,lParam=8\r\n"), std::wstring::npos)
            << std::string(log.begin(), log.end());
        EXPECT_EQ(log.find(L"安装失败"), log.rfind(L"安装失败")) << "one record";
        ClickControl(box, L"ok");
        ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(box); }, 5000));
        // The next start runs a worker again: without the fault it reaches this program's lack of
        // a payload.
        hooks->atInstallMoment = nullptr;
        ASSERT_TRUE(ClickControl(hWnd, L"start_install_btn"));
        const HWND again = WaitForBox(ui, kErrorBox);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(ReadBox(ui, again).text, L"没有找到资源包！");
        ClickControl(again, L"ok");
        WaitUntil([&] { return !::IsWindow(again); }, 5000);
    });
}

TEST_F(MainWindowTest, DoneShowsTheFinishedPageAndTheCloseButtonAsksNothing) {
    CUiThreadInvoker ui;
    CMainWnd window(::GetModuleHandleW(nullptr));
    RunWindow(window, [&](HWND hWnd) {
        ASSERT_TRUE(WaitForInit(ui, window));
        ::PostMessageW(hWnd, WM_INSTALL_DONE, 0, 0);
        ASSERT_TRUE(WaitUntil([&] { return Page(ui, window) == MainPage::Finished; }, 5000));
        EXPECT_EQ(Progress(ui, window).second, 1.0f);
        EXPECT_TRUE(ControlState(hWnd, L"start_exe_btn") & CONTROL_STATE_VISIBLE);
        ::Sleep(300);
        SaveScreenshot("page2_finished");
        ASSERT_TRUE(ClickControl(hWnd, L"close_btn"));
        EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(hWnd); }, 5000));
        EXPECT_EQ(FindTopWindow(kErrorBox), nullptr);
    });
}

// The product started is the one installed: the folder the install went to, even when the
// field was changed afterwards (a folder browser left open can still deliver a pick).
TEST_F(MainWindowTest, TheStartButtonRunsTheInstalledProductWithInstallAndCloses) {
    CTempFolder folderTemp(L"product");
    const std::wstring folder = folderTemp.Path();
    CTempFolder elsewhereTemp(L"elsewhere");
    const std::wstring elsewhere = elsewhereTemp.Path();
    wchar_t probe[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, probe, MAX_PATH);
    std::wstring bin(probe);
    bin = bin.substr(0, bin.find_last_of(L'\\') + 1);
    for (const std::wstring& f : {folder, elsewhere})
        ASSERT_TRUE(::CopyFileW((bin + L"app_probe.exe").c_str(), (f + L"\\kavro.exe").c_str(), FALSE));
    CUiThreadInvoker ui;
    CGatedMainWnd window;
    RunWindow(window, [&](HWND hWnd) {
        ASSERT_TRUE(WaitForInit(ui, window));
        SetText(ui, window, folder);
        ASSERT_TRUE(ClickControl(hWnd, L"start_install_btn"));
        ASSERT_TRUE(WaitUntil([&] { return window.Runs() == 1; }, 5000));
        ::PostMessageW(hWnd, WM_INSTALL_DONE, 0, 0);
        ASSERT_TRUE(WaitUntil([&] { return Page(ui, window) == MainPage::Finished; }, 5000));
        SetText(ui, window, elsewhere);
        ASSERT_TRUE(ClickControl(hWnd, L"start_exe_btn"));
        EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(hWnd); }, 5000));
    });
    // The probe holds the marker without sharing until it has written it whole: the first
    // read that gets any text gets all of it.
    const std::wstring marker = folder + L"\\probe_started.txt";
    std::wstring line;
    ASSERT_TRUE(WaitUntil([&] { return !(line = ReadUtf16File(marker)).empty(); }, 20000));
    EXPECT_NE(line.find(L"kavro.exe"), std::wstring::npos) << line;
    EXPECT_NE(line.find(L"-install"), std::wstring::npos) << line;
    EXPECT_EQ(::GetFileAttributesW((elsewhere + L"\\probe_started.txt").c_str()), INVALID_FILE_ATTRIBUTES)
        << "the product of the other folder was started";
}

struct CloseCase {
    const char* what;
    int action;  // 0 ok, 1 cancel, 2 system close of the box
    bool closes;
};

TEST_F(MainWindowTest, TheCloseQuestionClosesOnlyOnOk) {
    const CloseCase cases[] = {{"cancel", 1, false}, {"system close", 2, false}, {"ok", 0, true}};
    bool shot = false;
    for (const CloseCase& c : cases) {
        CUiThreadInvoker ui;
        CMainWnd window(::GetModuleHandleW(nullptr));
        RunWindow(window, [&](HWND hWnd) {
            ASSERT_TRUE(WaitForInit(ui, window));
            ASSERT_TRUE(ClickControl(hWnd, L"close_btn"));
            const HWND box = WaitForBox(ui, kErrorBox);
            ASSERT_NE(box, nullptr) << c.what;
            EXPECT_EQ(ReadBox(ui, box).text, L"安装尚未完成，确定退出吗？");
            EXPECT_FALSE(::IsWindowEnabled(hWnd)) << "the box disables its owner";
            if (!shot) {
                ::Sleep(300);
                shot = SaveScreenshot("box_error_close_question");
            }
            if (c.action == 0) ClickControl(box, L"ok");
            if (c.action == 1) ClickControl(box, L"cancel");
            if (c.action == 2) ::PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
            ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(box); }, 5000));
            const bool closed = WaitUntil([&] { return !::IsWindow(hWnd); }, c.closes ? 5000 : 1000);
            EXPECT_EQ(closed, c.closes) << c.what;
            if (!closed) {
                EXPECT_TRUE(::IsWindowEnabled(hWnd));
                EXPECT_EQ(Page(ui, window), MainPage::Setup);
            }
        });
    }
}

struct DriveCase {
    const wchar_t* folder;
    bool refused;
};

TEST_F(MainWindowTest, TheDriveCheckRefusesFoldersWithoutAnExistingDrive) {
    const DriveCase cases[] = {
        {L"kavro", true}, {L"\\\\server\\share\\kavro", true}, {L"", true}, {L"Q:\\kavro", true},
        {L"C:", false},   {L"C:\\kavro test", false},
    };
    for (const DriveCase& c : cases) {
        CUiThreadInvoker ui;
        CMainWnd window(::GetModuleHandleW(nullptr));
        RunWindow(window, [&](HWND hWnd) {
            ASSERT_TRUE(WaitForInit(ui, window));
            SetText(ui, window, c.folder);
            ASSERT_TRUE(ClickControl(hWnd, L"start_install_btn"));
            const HWND box = WaitForBox(ui, kErrorBox);
            ASSERT_NE(box, nullptr) << c.folder;
            // A refused drive keeps the setup page; an accepted one starts the worker, which
            // fails here for want of a payload.
            EXPECT_EQ(ReadBox(ui, box).text, c.refused ? L"目标磁盘不存在，无法安装" : L"没有找到资源包！")
                << c.folder;
            EXPECT_EQ(Page(ui, window), MainPage::Setup);
            EXPECT_EQ(Text(ui, window, L"path_edit"), c.folder) << "the text stays for correction";
            ClickControl(box, L"ok");
            WaitUntil([&] { return !::IsWindow(box); }, 5000);
        });
    }
}

TEST_F(MainWindowTest, EnterStartsTheInstallOnlyFromTheFieldOrTheButtonWithAText) {
    const struct {
        const char* what;
        const wchar_t* focus;  // null: no focused control
        const wchar_t* text;
        bool starts;
    } cases[] = {
        {"field with a text", L"path_edit", L"C:\\kavro", true},
        {"button with a text", L"start_install_btn", L"C:\\kavro", true},
        {"field without a text", L"path_edit", L"", false},
        {"an option (Enter presses buttons only)", L"desktop_opt", L"C:\\kavro", false},
        {"no focus", nullptr, L"C:\\kavro", false},
    };
    for (const auto& c : cases) {
        CUiThreadInvoker ui;
        CGatedMainWnd window;
        window.OpenGate();
        RunWindow(window, [&](HWND hWnd) {
            ASSERT_TRUE(WaitForInit(ui, window));
            SetText(ui, window, c.text);
            HWND target = hWnd;
            const HWND field = WaitForPathField(ui, window);
            ASSERT_NE(field, nullptr);
            ui.Run([&] {
                CPaintManagerUI& pm = window.GetPaintManager();
                pm.SetFocus(c.focus ? pm.FindControl(c.focus) : nullptr);
                if (c.focus && std::wstring(c.focus) == L"path_edit") target = field;
            });
            // As the keyboard does it: the key goes to the focused window through the loop.
            ::PostMessageW(target, WM_KEYDOWN, VK_RETURN, 0x001C0001);
            const HWND box = WaitForBox(ui, kErrorBox, c.starts ? 10000 : 800);
            EXPECT_EQ(box != nullptr, c.starts) << c.what;
            EXPECT_EQ(window.Runs(), c.starts ? 1 : 0) << c.what;
            if (box) {
                ClickControl(box, L"ok");
                WaitUntil([&] { return !::IsWindow(box); }, 5000);
            }
        });
    }
}

TEST_F(MainWindowTest, SystemCommandsAndFrameMessages) {
    CUiThreadInvoker ui;
    CMainWnd window(::GetModuleHandleW(nullptr));
    RunWindow(window, [&](HWND hWnd) {
        ASSERT_TRUE(WaitForInit(ui, window));
        EXPECT_EQ(::SendMessageW(hWnd, WM_NCACTIVATE, FALSE, 0), 1);
        EXPECT_EQ(::SendMessageW(hWnd, WM_NCACTIVATE, TRUE, 0), 1);
        EXPECT_EQ(::SendMessageW(hWnd, WM_SYSCOMMAND, SC_KEYMENU, 0), 0);
        EXPECT_TRUE(::IsWindowVisible(hWnd));
        // Alt+F4 hides the window; it stays alive and comes back.
        EXPECT_EQ(::SendMessageW(hWnd, WM_SYSCOMMAND, SC_CLOSE | 0x3, 0), 0);
        EXPECT_TRUE(::IsWindow(hWnd));
        EXPECT_FALSE(::IsWindowVisible(hWnd));
        ::ShowWindow(hWnd, SW_RESTORE);
        EXPECT_TRUE(::IsWindowVisible(hWnd));
        // Other commands get the default handling.
        RECT placed = {};
        ::GetWindowRect(hWnd, &placed);
        ::SendMessageW(hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        EXPECT_TRUE(::IsIconic(hWnd));
        ::SendMessageW(hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        EXPECT_FALSE(::IsIconic(hWnd));
        // The minimise button, clicked once the restored window is back in its place and in the
        // foreground again: under load a press made before the restore's activation arrived was
        // lost (the click is aimed in screen coordinates, and the press holds the capture).
        ASSERT_TRUE(WaitUntil(
            [&] {
                RECT now = {};
                return ::GetWindowRect(hWnd, &now) && ::EqualRect(&now, &placed) && ::IsWindowVisible(hWnd) &&
                       ::GetForegroundWindow() == hWnd;
            },
            5000));
        ASSERT_TRUE(ClickControl(hWnd, L"min_btn"));
        if (!WaitUntil([&] { return ::IsIconic(hWnd) != FALSE; }, 3000)) {
            // Rare, and only in whole-suite runs: what the window's thread held when the click
            // was lost tells a focus or capture change from a lost message.
            GUITHREADINFO gui = {};
            gui.cbSize = sizeof gui;
            ::GetGUIThreadInfo(::GetWindowThreadProcessId(hWnd, nullptr), &gui);
            ADD_FAILURE() << "the minimise button's click did not minimise the window; window " << hWnd
                          << ", foreground " << ::GetForegroundWindow() << ", its thread's active "
                          << gui.hwndActive << ", focus " << gui.hwndFocus << ", capture " << gui.hwndCapture
                          << ", flags " << gui.flags;
        }
        ::ShowWindow(hWnd, SW_RESTORE);
        // No frame: the whole window is client area.
        RECT wr = {}, cr = {};
        ::GetWindowRect(hWnd, &wr);
        ::GetClientRect(hWnd, &cr);
        EXPECT_EQ(wr.right - wr.left, cr.right);
        EXPECT_EQ(wr.bottom - wr.top, cr.bottom);
        EXPECT_EQ(::GetWindowLongPtrW(hWnd, GWL_STYLE) & WS_THICKFRAME, 0);
        EXPECT_EQ(::GetClassLongPtrW(hWnd, GCL_STYLE) & CS_DBLCLKS, CS_DBLCLKS);
    });
}

TEST_F(MainWindowTest, TheCaptionBandDragsExceptOverButtons) {
    CUiThreadInvoker ui;
    CMainWnd window(::GetModuleHandleW(nullptr));
    RunWindow(window, [&](HWND hWnd) {
        ASSERT_TRUE(WaitForInit(ui, window));
        const RECT caption = ui.Get<RECT>([&] { return window.GetPaintManager().GetCaptionRect(); });
        ASSERT_GT(caption.bottom, 40) << "the skin's caption band";
        RECT close = {};
        ASSERT_TRUE(QueryControlRect(hWnd, L"close_btn", close));
        RECT wr = {};
        ::GetWindowRect(hWnd, &wr);
        const struct {
            const char* what;
            POINT client;
            LRESULT hit;
        } cases[] = {
            {"title label", {100, 20}, HTCAPTION},
            {"product name label", {200, 80}, HTCAPTION},
            {"close button",
             {(close.left + close.right) / 2 - wr.left, (close.top + close.bottom) / 2 - wr.top},
             HTCLIENT},
            {"last row of the band", {300, caption.bottom - 1}, HTCAPTION},
            {"below the band", {300, caption.bottom}, HTCLIENT},
            {"setup page button", {300, 340}, HTCLIENT},
        };
        for (const auto& c : cases) {
            const LPARAM at = MAKELPARAM(wr.left + c.client.x, wr.top + c.client.y);
            EXPECT_EQ(::SendMessageW(hWnd, WM_NCHITTEST, 0, at), c.hit) << c.what;
        }
    });
}

TEST_F(MainWindowTest, TheWindowHasTheSkinsRoundedRegion) {
    CUiThreadInvoker ui;
    CMainWnd window(::GetModuleHandleW(nullptr));
    RunWindow(window, [&](HWND hWnd) {
        ASSERT_TRUE(WaitForInit(ui, window));
        RECT wr = {};
        ::GetWindowRect(hWnd, &wr);
        HRGN region = ::CreateRectRgn(0, 0, 0, 0);
        ASSERT_NE(::GetWindowRgn(hWnd, region), ERROR);
        const int w = wr.right - wr.left, h = wr.bottom - wr.top;
        EXPECT_FALSE(::PtInRegion(region, 0, 0)) << "corner cut";
        EXPECT_FALSE(::PtInRegion(region, w - 1, h - 1)) << "corner cut";
        EXPECT_TRUE(::PtInRegion(region, w / 2, h / 2));
        EXPECT_TRUE(::PtInRegion(region, w / 2, 0));
        EXPECT_TRUE(::PtInRegion(region, w - 1, h / 2));
        ::DeleteObject(region);
    });
}

TEST_F(MainWindowTest, RefusesToRunFromAFavoritesFolder) {
    g_strModuleDir = L"C:\\users\\u\\Favorites\\";
    CUiThreadInvoker ui;
    CMainWnd window(::GetModuleHandleW(nullptr));
    RunWindow(window, [&](HWND hWnd) {
        const HWND box = WaitForBox(ui, kErrorBox);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(ReadBox(ui, box).text, L"缺少必要权限！请勿在 收藏夹 或者包含 Favorites 的目录下运行。");
        EXPECT_EQ(Text(ui, window, L"path_edit"), L"") << "the field is never filled";
        ClickControl(box, L"cancel");
        EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(hWnd); }, 5000)) << "the window closes";
    });
    // The marker is compared case-sensitively.
    g_strModuleDir = L"C:\\users\\u\\favorites\\";
    CMainWnd other(::GetModuleHandleW(nullptr));
    RunWindow(other, [&](HWND) {
        EXPECT_TRUE(WaitForInit(ui, other));
        EXPECT_EQ(FindTopWindow(kErrorBox), nullptr);
    });
}

TEST_F(MainWindowTest, RefusesWhileTheProductRuns) {
    CTempFolder folderTemp(L"running");
    const std::wstring folder = folderTemp.Path();
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring bin(self);
    bin = bin.substr(0, bin.find_last_of(L'\\') + 1);
    const std::wstring product = folder + L"\\KAVRO.EXE";
    ASSERT_TRUE(::CopyFileW((bin + L"app_probe.exe").c_str(), product.c_str(), FALSE));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    std::wstring line = L"\"" + product + L"\" sleep";
    ASSERT_TRUE(::CreateProcessW(product.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &info));
    CUiThreadInvoker ui;
    CMainWnd window(::GetModuleHandleW(nullptr));
    RunWindow(window, [&](HWND hWnd) {
        const HWND box = WaitForBox(ui, kSuccessBox);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(ReadBox(ui, box).text, L"Kavro加速器正在运行中，请勿重复安装！");
        EXPECT_EQ(FindTopWindow(kErrorBox), nullptr);
        ::Sleep(300);
        SaveScreenshot("box_success_product_running");
        ClickControl(box, L"ok");
        EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(hWnd); }, 5000)) << "the window closes";
    });
    ::TerminateProcess(info.hProcess, 0);
    ::WaitForSingleObject(info.hProcess, 5000);
    ::CloseHandle(info.hProcess);
    ::CloseHandle(info.hThread);
}

}  // namespace
