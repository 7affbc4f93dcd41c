// The installer program itself, started as a user would and driven from outside through its
// windows: exit codes, the hand-over to a running copy, the log reset, a whole install, and a
// close while an install runs.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <shlobj.h>

#include "ProcessRunner.h"
#include "TestFiles.h"
#include "WindowDriver.h"
#include "toolkit/window/ControlLocator.h"

namespace {

const wchar_t kMainClass[] = L"CMainWnd";
const wchar_t kTitle[] = L"安装向导-Kavro加速器";
const wchar_t kErrorBox[] = L"CMessageBoxErrorWnd";

// The main window once its setup page is laid out and its field filled.
HWND WaitForSetupPage(const CChildProcess& process) {
    HWND main = WaitForTopWindowOf(process.Id(), kMainClass, 30000);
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
    HWND box = WaitForTopWindowOf(process.Id(), kErrorBox, 10000);
    if (!box) return STILL_ACTIVE;
    WaitUntil([&] { return (ControlState(box, L"ok") & CONTROL_STATE_VISIBLE) != 0; }, 5000);
    ::Sleep(100);
    ClickControl(box, L"ok");
    return process.Wait(15000);
}

// A whole install registers the product in the prefix: the uninstall entry and the shortcuts
// go again after each test, so no later test finds them.
class SetupProgram : public ::testing::Test {
protected:
    void TearDown() override {
        ::RegDeleteKeyW(HKEY_LOCAL_MACHINE,
                        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kavro\u52a0\u901f\u5668");
        wchar_t desktop[MAX_PATH] = {}, menu[MAX_PATH] = {};
        if (::SHGetSpecialFolderPathW(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, FALSE))
            ::DeleteFileW((std::wstring(desktop) + L"\\Kavro.lnk").c_str());
        if (::SHGetSpecialFolderPathW(nullptr, menu, CSIDL_STARTMENU, FALSE)) {
            EXPECT_TRUE(RemoveTree(std::wstring(menu) + L"\\kavro"));
        }
    }
};

TEST_F(SetupProgram, WithoutItsSkinItEndsAtOnceWithZeroAndResetsTheLog) {
    const struct {
        const char* what;
        size_t size;  // of the log left by an earlier run
    } cases[] = {{"empty log", 0}, {"oversized log", 1024 * 1024 + 2}};
    for (const auto& c : cases) {
        CTempFolder folderTemp(L"noskin");
        const std::wstring folder = folderTemp.Path();
        const std::wstring program = CopyProgram(L"setup_noskin.exe", folder);
        WriteBytes(folder + L"\\log.txt", c.size);
        CChildProcess setup;
        ASSERT_TRUE(setup.Start(program));
        bool sawWindow = false;
        DWORD code = STILL_ACTIVE;
        WaitUntil(
            [&] {
                sawWindow = sawWindow || FindTopWindowOf(setup.Id(), kMainClass) != nullptr;
                return (code = setup.Wait(0)) != STILL_ACTIVE;
            },
            30000);
        EXPECT_EQ(code, 0u) << c.what;
        EXPECT_FALSE(sawWindow) << c.what;
        EXPECT_FALSE(FileExists(folder + L"\\log.txt")) << c.what << ": the old log is gone, none written";
    }
}

TEST_F(SetupProgram, AKeptLogWithinItsLimitStays) {
    CTempFolder folderTemp(L"keeplog");
    const std::wstring folder = folderTemp.Path();
    const std::wstring program = CopyProgram(L"setup_noskin.exe", folder);
    WriteBytes(folder + L"\\log.txt", 4096);
    CChildProcess setup;
    ASSERT_TRUE(setup.Start(program));
    EXPECT_EQ(setup.Wait(30000), 0u);
    EXPECT_TRUE(FileExists(folder + L"\\log.txt"));
}

// A second start hands over to the first copy: it shows the first window again (also when it
// was hidden by a system close or minimised), in front but not topmost, and ends with 0.
TEST_F(SetupProgram, ASecondStartBringsTheFirstWindowBackAndEnds) {
    CTempFolder folderTemp(L"handover");
    const std::wstring folder = folderTemp.Path();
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
        ASSERT_TRUE(WaitUntil(
            [&] { return c.command == SC_CLOSE ? !::IsWindowVisible(main) : ::IsIconic(main) != FALSE; },
            5000))
            << c.what;
        EXPECT_TRUE(::IsWindow(main)) << c.what;

        CChildProcess second;
        ASSERT_TRUE(second.Start(program));
        EXPECT_EQ(second.Wait(30000), 0u) << c.what;
        EXPECT_EQ(FindTopWindowOf(second.Id(), kMainClass), nullptr) << c.what;
        EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main) && !::IsIconic(main); }, 5000)) << c.what;
        EXPECT_EQ(::GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_TOPMOST, 0) << c.what;
        EXPECT_EQ(first.Wait(0), STILL_ACTIVE);
    }
    ::Sleep(300);
    SaveScreenshot("setup_exe_after_handover");
    EXPECT_EQ(CloseWithConfirmation(first, main), 0u);
}

TEST_F(SetupProgram, RefusingToRunFromFavoritesEndsWithZero) {
    CTempFolder baseTemp(L"fav");
    const std::wstring base = baseTemp.Path();
    const std::wstring folder = base + L"\\Favorites";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring program = CopyProgram(L"setup.exe", folder);
    CChildProcess setup;
    ASSERT_TRUE(setup.Start(program));
    const HWND box = WaitForTopWindowOf(setup.Id(), kErrorBox, 30000);
    ASSERT_NE(box, nullptr);
    WaitUntil([&] { return (ControlState(box, L"ok") & CONTROL_STATE_VISIBLE) != 0; }, 5000);
    ::Sleep(100);
    ClickControl(box, L"ok");
    EXPECT_EQ(setup.Wait(15000), 0u);
}

// A whole install of the built-in payload, then the finished page's close.
TEST_F(SetupProgram, InstallsThePayloadAndFinishes) {
    CTempFolder folderTemp(L"whole");
    const std::wstring folder = folderTemp.Path();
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
    EXPECT_TRUE(FileExists(target + L"\\kavro.exe"));
    EXPECT_TRUE(FileExists(target + L"\\unins000.exe"));
    EXPECT_TRUE(FileExists(target + L"\\channel.ini"));
    ::Sleep(300);
    SaveScreenshot("setup_exe_finished");
    ASSERT_TRUE(ClickControl(main, L"close_btn"));
    EXPECT_EQ(setup.Wait(15000), 0u) << "the finished page closes without a question";
    EXPECT_FALSE(FileExists(folder + L"\\log.txt") &&
                 ReadUtf16File(folder + L"\\log.txt").find(L"安装失败") != std::wstring::npos);
}

// The worker runs out of memory (setup_oom.exe, linked as the shipped program): the failure box
// with the unknown error, back on the setup page, the window's record in the log, nothing
// installed; the program stays usable and ends with 0.
TEST_F(SetupProgram, AWorkerOutOfMemoryShowsTheFailureBoxOnTheSetupPage) {
    CTempFolder folderTemp(L"oom");
    const std::wstring folder = folderTemp.Path();
    const std::wstring program = CopyProgram(L"setup_oom.exe", folder);
    const std::wstring target = folder + L"\\product";
    CChildProcess setup;
    ASSERT_TRUE(setup.Start(program));
    const HWND main = WaitForSetupPage(setup);
    ASSERT_NE(main, nullptr);
    SetFolder(main, target);
    ASSERT_TRUE(ClickControl(main, L"start_install_btn"));
    const HWND box = WaitForTopWindowOf(setup.Id(), kErrorBox, 30000);
    ASSERT_NE(box, nullptr) << "no failure box: the window waits for a worker that has gone";
    std::wstring text;
    WaitUntil([&] { return QueryControlText(box, L"content", text) && !text.empty(); }, 10000);
    EXPECT_EQ(text, L"未知错误！");
    EXPECT_TRUE(ControlState(main, L"start_install_btn") & CONTROL_STATE_VISIBLE) << "not the setup page";
    EXPECT_EQ(setup.Wait(0), STILL_ACTIVE);
    const std::wstring log = ReadUtf16File(folder + L"\\log.txt");
    EXPECT_NE(log.find(L"][.\\MainWnd 389]安装失败wParam=6,lParam=8\r\n"), std::wstring::npos)
        << std::string(log.begin(), log.end());
    EXPECT_FALSE(FileExists(target + L"\\kavro.exe"));
    WaitUntil([&] { return (ControlState(box, L"ok") & CONTROL_STATE_VISIBLE) != 0; }, 5000);
    ASSERT_TRUE(ClickControl(box, L"ok"));
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(box); }, 5000));
    EXPECT_EQ(CloseWithConfirmation(setup, main), 0u);
}

// Starts setup_big.exe in a fresh folder and the install into it; the main window, or null.
HWND StartBigInstall(const CTempFolder& temp, CChildProcess& setup, std::wstring& target) {
    const std::wstring folder = temp.Path();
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

// The files below a folder, however deep.
size_t CountFiles(const std::wstring& folder) {
    size_t count = 0;
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        count += (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? CountFiles(folder + L"\\" + name) : 1;
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return count;
}

// Closing while the worker unpacks a large payload ends the worker where it stands, whatever it
// holds at that moment (heap, file, loader); the process must still end, with exit code 0.
// The moments are set by how far the unpacking has come (files on disk), not by a clock.
TEST_F(SetupProgram, ClosingDuringAnInstallEndsTheProcessWithZero) {
    size_t total = 0;
    {
        CTempFolder temp(L"big");
        CChildProcess setup;
        std::wstring target;
        const HWND main = StartBigInstall(temp, setup, target);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(WaitUntil(
            [&] { return (ControlState(main, L"start_exe_btn") & CONTROL_STATE_VISIBLE) != 0; }, 120000));
        total = CountFiles(target);
        ClickControl(main, L"close_btn");
        EXPECT_EQ(setup.Wait(15000), 0u);
    }
    ASSERT_GE(total, 1000u) << "the large payload has too few files to close in the middle";

    for (const size_t permille : {1, 100, 250, 500}) {
        SCOPED_TRACE(testing::Message() << permille / 10.0 << "% of the files");
        const size_t files = (total * permille + 999) / 1000;
        CTempFolder temp(L"big");
        CChildProcess setup;
        std::wstring target;
        const HWND main = StartBigInstall(temp, setup, target);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return CountFiles(target) >= files; }, 120000));
        ASSERT_TRUE(ClickControl(main, L"close_btn"));
        const HWND box = WaitForTopWindowOf(setup.Id(), kErrorBox, 30000);
        ASSERT_NE(box, nullptr) << "the close question";
        WaitUntil([&] { return (ControlState(box, L"ok") & CONTROL_STATE_VISIBLE) != 0; }, 10000);
        // At most half the files were on disk a moment ago; the worker still has the rest to do.
        const size_t onDisk = CountFiles(target);
        EXPECT_LT(onDisk, total) << "the install finished before the close was confirmed";
        ClickControl(box, L"ok");
        const ULONGLONG confirmed = ::GetTickCount64();
        // Destroying the two windows costs Wine seconds without a window manager; the teardown
        // after them must not wait on anything the ended worker held (a hang never ends).
        const DWORD code = setup.Wait(60000);
        EXPECT_EQ(code, 0u);
        std::printf("closed with %lu of %lu files on disk: process ended %llu ms after the confirmation\n",
                    static_cast<unsigned long>(onDisk), static_cast<unsigned long>(total),
                    static_cast<unsigned long long>(::GetTickCount64() - confirmed));
    }
}

// The worker still runs for a moment after it has posted its outcome, freeing what it used; a
// close from the finished page in that moment ends it there, possibly holding the heap's lock.
// The teardown must not wait on that lock: the process ends soon, with exit code 0. The test
// program's worker stays in the heap for a minute after posting, so every close lands there.
TEST_F(SetupProgram, ClosingRightAfterTheOutcomeEndsTheProcessWithZero) {
    for (int round = 0; round < 3; ++round) {
        CTempFolder folderTemp(L"churn");
        const std::wstring folder = folderTemp.Path();
        const std::wstring program = CopyProgram(L"setup_churn.exe", folder);
        CChildProcess setup;
        ASSERT_TRUE(setup.Start(program));
        const HWND main = WaitForSetupPage(setup);
        ASSERT_NE(main, nullptr);
        SetFolder(main, folder + L"\\product");
        ASSERT_TRUE(ClickControl(main, L"start_install_btn"));
        ASSERT_TRUE(WaitUntil(
            [&] { return (ControlState(main, L"start_exe_btn") & CONTROL_STATE_VISIBLE) != 0; }, 60000));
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
TEST_F(SetupProgram, TheMainWindowIsCentredAndStyledByTheStartUp) {
    CTempFolder folderTemp(L"centred");
    const std::wstring folder = folderTemp.Path();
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
