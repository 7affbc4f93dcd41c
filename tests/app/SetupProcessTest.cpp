// The installer program itself, started as a user would and driven from outside through its
// windows: exit codes, the hand-over to a running copy, the log reset, a whole install, and a
// close while an install runs.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ProcessRunner.h"
#include "WindowDriver.h"
#include "toolkit/ControlLocator.h"

namespace {

const wchar_t kMainClass[] = L"CMainWnd";
const wchar_t kTitle[] = L"安装向导-Kavro加速器";
const wchar_t kErrorBox[] = L"CMessageBoxErrorWnd";

DWORD WindowProcess(HWND window) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    return pid;
}

struct FindOf {
    const wchar_t* cls;
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindOfProc(HWND hWnd, LPARAM lParam) {
    FindOf* req = reinterpret_cast<FindOf*>(lParam);
    wchar_t cls[128] = {};
    ::GetClassNameW(hWnd, cls, 128);
    if (wcscmp(cls, req->cls) == 0 && WindowProcess(hWnd) == req->pid) {
        req->found = hWnd;
        return FALSE;
    }
    return TRUE;
}

// A top-level window of the class that belongs to the process.
HWND WindowOf(const CChildProcess& process, const wchar_t* cls) {
    FindOf req = {cls, process.Id(), nullptr};
    ::EnumWindows(&FindOfProc, reinterpret_cast<LPARAM>(&req));
    return req.found;
}

HWND WaitForWindowOf(const CChildProcess& process, const wchar_t* cls, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = WindowOf(process, cls)) != nullptr; }, timeoutMs);
    return found;
}

// The main window once its setup page is laid out and its field filled.
HWND WaitForSetupPage(const CChildProcess& process) {
    HWND main = WaitForWindowOf(process, kMainClass, 30000);
    if (!main) return nullptr;
    WaitUntil([&] { return (ControlState(main, L"path_edit") & CONTROL_STATE_VISIBLE) != 0; }, 10000);
    HWND edit = ::FindWindowExW(main, nullptr, L"Edit", nullptr);
    WaitUntil([&] { return edit && ::GetWindowTextLengthW(edit) > 0; }, 10000);
    return main;
}

void SetFolder(HWND main, const std::wstring& folder) {
    HWND edit = ::FindWindowExW(main, nullptr, L"Edit", nullptr);
    ASSERT_NE(edit, nullptr);
    ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
}

// A copy of a program of the tree in a fresh folder (its own log, its own name).
std::wstring CopyProgram(const wchar_t* program, const std::wstring& folder,
                         const wchar_t* name = L"setup.exe") {
    const std::wstring target = folder + L"\\" + name;
    EXPECT_TRUE(::CopyFileW((BinDirectory() + program).c_str(), target.c_str(), FALSE));
    return target;
}

bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteBytes(const std::wstring& path, size_t size) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::vector<char> bytes(size, 'x');
    DWORD written = 0;
    if (size) ::WriteFile(file, bytes.data(), static_cast<DWORD>(size), &written, nullptr);
    ::CloseHandle(file);
}

// Answers the close question with ok and waits for the process to end.
DWORD CloseWithConfirmation(CChildProcess& process, HWND main) {
    if (!ClickControl(main, L"close_btn")) return STILL_ACTIVE;
    HWND box = WaitForWindowOf(process, kErrorBox, 10000);
    if (!box) return STILL_ACTIVE;
    WaitUntil([&] { return (ControlState(box, L"ok") & CONTROL_STATE_VISIBLE) != 0; }, 5000);
    ::Sleep(100);
    ClickControl(box, L"ok");
    return process.Wait(15000);
}

TEST(SetupProgram, WithoutItsSkinItEndsAtOnceWithZeroAndResetsTheLog) {
    const struct {
        const char* what;
        size_t size;  // of the log left by an earlier run
    } cases[] = {{"empty log", 0}, {"oversized log", 1024 * 1024 + 2}};
    for (const auto& c : cases) {
        const std::wstring folder = MakeTempFolder(L"noskin");
        const std::wstring program = CopyProgram(L"setup_noskin.exe", folder);
        WriteBytes(folder + L"\\log.txt", c.size);
        CChildProcess setup;
        ASSERT_TRUE(setup.Start(program));
        bool sawWindow = false;
        DWORD code = STILL_ACTIVE;
        WaitUntil([&] {
            sawWindow = sawWindow || WindowOf(setup, kMainClass) != nullptr;
            return (code = setup.Wait(0)) != STILL_ACTIVE;
        }, 30000);
        EXPECT_EQ(code, 0u) << c.what;
        EXPECT_FALSE(sawWindow) << c.what;
        EXPECT_FALSE(Exists(folder + L"\\log.txt")) << c.what << ": the old log is gone, none written";
    }
}

TEST(SetupProgram, AKeptLogWithinItsLimitStays) {
    const std::wstring folder = MakeTempFolder(L"keeplog");
    const std::wstring program = CopyProgram(L"setup_noskin.exe", folder);
    WriteBytes(folder + L"\\log.txt", 4096);
    CChildProcess setup;
    ASSERT_TRUE(setup.Start(program));
    EXPECT_EQ(setup.Wait(30000), 0u);
    EXPECT_TRUE(Exists(folder + L"\\log.txt"));
}

// A second start hands over to the first copy: it shows the first window again (also when it
// was hidden by a system close or minimised), in front but not topmost, and ends with 0.
TEST(SetupProgram, ASecondStartBringsTheFirstWindowBackAndEnds) {
    const std::wstring folder = MakeTempFolder(L"handover");
    const std::wstring program = CopyProgram(L"setup.exe", folder);
    CChildProcess first;
    ASSERT_TRUE(first.Start(program));
    const HWND main = WaitForSetupPage(first);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(::IsWindowVisible(main));

    const struct {
        const char* what;
        WPARAM command;
    } cases[] = {{"hidden by a system close", SC_CLOSE}, {"minimised", SC_MINIMIZE}};
    for (const auto& c : cases) {
        ::PostMessageW(main, WM_SYSCOMMAND, c.command, 0);
        ASSERT_TRUE(WaitUntil([&] {
            return c.command == SC_CLOSE ? !::IsWindowVisible(main) : ::IsIconic(main) != FALSE;
        }, 5000)) << c.what;
        EXPECT_TRUE(::IsWindow(main)) << c.what;

        CChildProcess second;
        ASSERT_TRUE(second.Start(program));
        EXPECT_EQ(second.Wait(30000), 0u) << c.what;
        EXPECT_EQ(WindowOf(second, kMainClass), nullptr) << c.what;
        EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main) && !::IsIconic(main); }, 5000))
            << c.what;
        EXPECT_EQ(::GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_TOPMOST, 0) << c.what;
        EXPECT_EQ(first.Wait(0), STILL_ACTIVE);
    }
    ::Sleep(300);
    SaveScreenshot("setup_exe_after_handover");
    EXPECT_EQ(CloseWithConfirmation(first, main), 0u);
}

TEST(SetupProgram, RefusingToRunFromFavoritesEndsWithZero) {
    const std::wstring base = MakeTempFolder(L"fav");
    const std::wstring folder = base + L"\\Favorites";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring program = CopyProgram(L"setup.exe", folder);
    CChildProcess setup;
    ASSERT_TRUE(setup.Start(program));
    const HWND box = WaitForWindowOf(setup, kErrorBox, 30000);
    ASSERT_NE(box, nullptr);
    WaitUntil([&] { return (ControlState(box, L"ok") & CONTROL_STATE_VISIBLE) != 0; }, 5000);
    ::Sleep(100);
    ClickControl(box, L"ok");
    EXPECT_EQ(setup.Wait(15000), 0u);
}

// A whole install of the built-in payload, then the finished page's close.
TEST(SetupProgram, InstallsThePayloadAndFinishes) {
    const std::wstring folder = MakeTempFolder(L"whole");
    const std::wstring program = CopyProgram(L"setup.exe", folder);
    const std::wstring target = folder + L"\\product";
    CChildProcess setup;
    ASSERT_TRUE(setup.Start(program));
    const HWND main = WaitForSetupPage(setup);
    ASSERT_NE(main, nullptr);
    SetFolder(main, target);
    ASSERT_TRUE(ClickControl(main, L"start_install_btn"));
    ASSERT_TRUE(WaitUntil([&] { return (ControlState(main, L"start_exe_btn") & CONTROL_STATE_VISIBLE) != 0; },
                          60000));
    EXPECT_TRUE(Exists(target + L"\\kavro.exe"));
    EXPECT_TRUE(Exists(target + L"\\unins000.exe"));
    EXPECT_TRUE(Exists(target + L"\\channel.ini"));
    ::Sleep(300);
    SaveScreenshot("setup_exe_finished");
    ASSERT_TRUE(ClickControl(main, L"close_btn"));
    EXPECT_EQ(setup.Wait(15000), 0u) << "the finished page closes without a question";
    EXPECT_FALSE(Exists(folder + L"\\log.txt") && ReadUtf16File(folder + L"\\log.txt").find(L"安装失败") != std::wstring::npos);
}

// Starts setup_big.exe in a fresh folder and the install into it; the main window, or null.
HWND StartBigInstall(CChildProcess& setup, std::wstring& target) {
    const std::wstring folder = MakeTempFolder(L"big");
    const std::wstring program = CopyProgram(L"setup_big.exe", folder);
    target = folder + L"\\product";
    if (!setup.Start(program)) return nullptr;
    const HWND main = WaitForSetupPage(setup);
    if (!main) return nullptr;
    SetFolder(main, target);
    if (!ClickControl(main, L"start_install_btn")) return nullptr;
    if (!WaitUntil([&] { return (ControlState(main, L"progress_val") & CONTROL_STATE_VISIBLE) != 0; }, 10000))
        return nullptr;
    return main;
}

// Closing while the worker unpacks a large payload ends the worker where it stands, whatever it
// holds at that moment (heap, file, loader); the process must still end soon, with exit code 0.
// The moments are spread over the time a whole install of the same payload takes here.
TEST(SetupProgram, ClosingDuringAnInstallEndsTheProcessWithZero) {
    ULONGLONG whole = 0;
    {
        CChildProcess setup;
        std::wstring target;
        const HWND main = StartBigInstall(setup, target);
        ASSERT_NE(main, nullptr);
        const ULONGLONG started = ::GetTickCount64();
        ASSERT_TRUE(WaitUntil([&] { return (ControlState(main, L"start_exe_btn") & CONTROL_STATE_VISIBLE) != 0; },
                              120000));
        whole = ::GetTickCount64() - started;
        std::printf("a whole install of the large payload takes %llu ms\n",
                    static_cast<unsigned long long>(whole));
        ClickControl(main, L"close_btn");
        EXPECT_EQ(setup.Wait(15000), 0u);
    }
    ASSERT_GE(whole, 1500u) << "the payload unpacks too fast to close in the middle";

    for (const int percent : {3, 15, 30, 45, 60}) {
        const DWORD delay = static_cast<DWORD>(whole * percent / 100);
        CChildProcess setup;
        std::wstring target;
        const HWND main = StartBigInstall(setup, target);
        ASSERT_NE(main, nullptr) << percent;
        ::Sleep(delay);
        ASSERT_TRUE(ClickControl(main, L"close_btn"));
        const HWND box = WaitForWindowOf(setup, kErrorBox, 10000);
        ASSERT_NE(box, nullptr) << percent << "%: the close question";
        WaitUntil([&] { return (ControlState(box, L"ok") & CONTROL_STATE_VISIBLE) != 0; }, 5000);
        EXPECT_FALSE(ControlState(main, L"start_exe_btn") & CONTROL_STATE_VISIBLE)
            << percent << "%: still installing when the user confirms";
        ClickControl(box, L"ok");
        const ULONGLONG confirmed = ::GetTickCount64();
        WaitUntil([&] { return !::IsWindow(main); }, 20000);
        const ULONGLONG gone = ::GetTickCount64();
        const DWORD code = setup.Wait(20000);
        const ULONGLONG ended = ::GetTickCount64();
        EXPECT_EQ(code, 0u) << percent << "%";
        // Destroying the two windows costs Wine seconds without a window manager; the teardown
        // after them must not wait on anything the ended worker held.
        EXPECT_LT(ended - gone, 3000u) << percent << "%";
        std::printf("closed at %d%% (%lu ms): windows gone after %llu ms, process ended %llu ms later\n",
                    percent, static_cast<unsigned long>(delay),
                    static_cast<unsigned long long>(gone - confirmed),
                    static_cast<unsigned long long>(ended - gone));
        EXPECT_TRUE(Exists(target)) << "the install had begun";
    }
}

// The worker still runs for a moment after it has posted its outcome, freeing what it used; a
// close from the finished page in that moment ends it there, possibly holding the heap's lock.
// The teardown must not wait on that lock: the process ends soon, with exit code 0. The test
// program's worker stays in the heap for a minute after posting, so every close lands there.
TEST(SetupProgram, ClosingRightAfterTheOutcomeEndsTheProcessWithZero) {
    for (int round = 0; round < 3; ++round) {
        const std::wstring folder = MakeTempFolder(L"churn");
        const std::wstring program = CopyProgram(L"setup_churn.exe", folder);
        CChildProcess setup;
        ASSERT_TRUE(setup.Start(program));
        const HWND main = WaitForSetupPage(setup);
        ASSERT_NE(main, nullptr);
        SetFolder(main, folder + L"\\product");
        ASSERT_TRUE(ClickControl(main, L"start_install_btn"));
        ASSERT_TRUE(WaitUntil([&] { return (ControlState(main, L"start_exe_btn") & CONTROL_STATE_VISIBLE) != 0; },
                              60000));
        ::Sleep(200 * round);
        ASSERT_TRUE(ClickControl(main, L"close_btn"));
        const ULONGLONG clicked = ::GetTickCount64();
        const DWORD code = setup.Wait(10000);
        EXPECT_EQ(code, 0u) << "round " << round << (code == STILL_ACTIVE ? ": the process hangs" : "");
        std::printf("round %d: ended %llu ms after the close\n", round,
                    static_cast<unsigned long long>(::GetTickCount64() - clicked));
        if (code == STILL_ACTIVE) setup.Kill();
    }
}

// The real start-up path creates the main window as the tests of the window do by hand: visible,
// clipping its children and siblings, no sizing frame, no extended style, the layout's size,
// centred in the work area of its monitor.
TEST(SetupProgram, TheMainWindowIsCentredAndStyledByTheStartUp) {
    const std::wstring folder = MakeTempFolder(L"centred");
    const std::wstring program = CopyProgram(L"setup.exe", folder);
    CChildProcess setup;
    ASSERT_TRUE(setup.Start(program));
    const HWND main = WaitForSetupPage(setup);
    ASSERT_NE(main, nullptr);
    const LONG_PTR style = ::GetWindowLongPtrW(main, GWL_STYLE);
    const LONG_PTR exStyle = ::GetWindowLongPtrW(main, GWL_EXSTYLE);
    const LONG_PTR wanted = WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    EXPECT_EQ(style & wanted, wanted) << std::hex << style;
    EXPECT_EQ(style & (WS_THICKFRAME | WS_POPUP | WS_CHILD | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE), 0)
        << std::hex << style;
    EXPECT_EQ(exStyle & ~static_cast<LONG_PTR>(WS_EX_WINDOWEDGE), 0) << std::hex << exStyle;
    wchar_t title[64] = {};
    ::GetWindowTextW(main, title, 64);
    EXPECT_STREQ(title, kTitle);

    RECT rc = {};
    ASSERT_TRUE(::GetWindowRect(main, &rc));
    EXPECT_EQ(rc.right - rc.left, 600);
    EXPECT_EQ(rc.bottom - rc.top, 400);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(main, MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT& work = monitor.rcWork;
    EXPECT_LE(std::abs((rc.left - work.left) - (work.right - rc.right)), 1) << rc.left << "," << rc.top;
    EXPECT_LE(std::abs((rc.top - work.top) - (work.bottom - rc.bottom)), 1) << rc.left << "," << rc.top;
    EXPECT_EQ(CloseWithConfirmation(setup, main), 0u);
}

}  // namespace

