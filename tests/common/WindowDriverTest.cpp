// The window driver's own parts that no product window shows: which top-level windows a filter
// finds and in what order, child windows at any depth, the state words, key names, and the
// host shell's script reaching the shell as it was written.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestFiles.h"
#include "WindowDriver.h"
#include "toolkit/window/ControlLocator.h"

namespace {

const wchar_t kClassA[] = L"DriverTestA";
const wchar_t kClassB[] = L"DriverTestB";

void RegisterClassOnce(const wchar_t* name) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = name;
    ::RegisterClassW(&wc);
}

// A plain top-level window, destroyed with the object.
struct TopWindow {
    HWND hWnd;
    TopWindow(const wchar_t* cls, const wchar_t* title, bool visible) {
        RegisterClassOnce(cls);
        hWnd = ::CreateWindowExW(WS_EX_TOOLWINDOW, cls, title, WS_POPUP | (visible ? WS_VISIBLE : 0), 10, 10,
                                 50, 50, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    }
    ~TopWindow() { ::DestroyWindow(hWnd); }
};

bool Contains(const std::vector<HWND>& all, HWND one) {
    for (HWND h : all)
        if (h == one) return true;
    return false;
}

// Where each window stands in the list, -1 when it is not there.
int IndexOf(const std::vector<HWND>& all, HWND one) {
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == one) return static_cast<int>(i);
    return -1;
}

TEST(WindowDriver, AFilterFindsTheWindowsOfItsClassesProcessVisibilityAndTitle) {
    TopWindow a1(kClassA, L"first", true), a2(kClassA, L"second", true), hidden(kClassA, L"hidden", false),
        b(kClassB, L"first", true);
    ASSERT_TRUE(a1.hWnd && a2.hWnd && hidden.hWnd && b.hWnd);
    const DWORD self = ::GetCurrentProcessId();

    struct Case {
        const char* what;
        TWindowFilter filter;
        std::vector<HWND> want, notWant;
    };
    TWindowFilter classA;
    classA.classes = {kClassA};
    TWindowFilter visibleA = classA;
    visibleA.visibleOnly = true;
    TWindowFilter bothClasses;
    bothClasses.classes = {kClassA, kClassB};
    bothClasses.pid = self;
    TWindowFilter titled = bothClasses;
    titled.title = L"first";
    TWindowFilter except = classA;
    except.except = a1.hWnd;
    // No process has the id 0xFFFFFFF0 (ids are multiples of 4 and far smaller).
    TWindowFilter otherProcess = bothClasses;
    otherProcess.pid = 0xFFFFFFF0;
    const Case cases[] = {
        {"one class, hidden ones too", classA, {a1.hWnd, a2.hWnd, hidden.hWnd}, {b.hWnd}},
        {"visible only", visibleA, {a1.hWnd, a2.hWnd}, {hidden.hWnd, b.hWnd}},
        {"either class of this process", bothClasses, {a1.hWnd, a2.hWnd, hidden.hWnd, b.hWnd}, {}},
        {"by title", titled, {a1.hWnd, b.hWnd}, {a2.hWnd, hidden.hWnd}},
        {"all but one", except, {a2.hWnd, hidden.hWnd}, {a1.hWnd, b.hWnd}},
        {"another process", otherProcess, {}, {a1.hWnd, a2.hWnd, hidden.hWnd, b.hWnd}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<HWND> found = TopWindows(c.filter);
        for (HWND h : c.want) EXPECT_TRUE(Contains(found, h)) << TitleOf(h);
        for (HWND h : c.notWant) EXPECT_FALSE(Contains(found, h)) << TitleOf(h);
    }
    const std::vector<HWND> ours = TopWindowsOf(self);
    for (HWND h : {a1.hWnd, a2.hWnd, hidden.hWnd, b.hWnd}) EXPECT_TRUE(Contains(ours, h));
    EXPECT_EQ(FindTopWindowOf(self, kClassB), b.hWnd);
    EXPECT_EQ(FindTopWindowOf(0xFFFFFFF0, kClassB), nullptr);
    EXPECT_EQ(FindTopWindow(kClassA, L"hidden"), hidden.hWnd);
    EXPECT_EQ(ClassOf(b.hWnd), kClassB);
    EXPECT_EQ(ProcessOf(b.hWnd), self);
}

TEST(WindowDriver, WindowsComeFrontToBackAndTheFirstIsTheFrontMost) {
    TopWindow back(kClassA, L"back", true), front(kClassA, L"front", true);
    ASSERT_TRUE(back.hWnd && front.hWnd);
    TWindowFilter filter;
    filter.classes = {kClassA};
    filter.visibleOnly = true;
    for (HWND top : {back.hWnd, front.hWnd, back.hWnd}) {
        ::SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        const HWND other = top == back.hWnd ? front.hWnd : back.hWnd;
        const std::vector<HWND> found = TopWindows(filter);
        ASSERT_EQ(found.size(), 2u);
        EXPECT_LT(IndexOf(found, top), IndexOf(found, other)) << TitleOf(top) << " raised";
        EXPECT_EQ(FirstTopWindow(filter), top);
    }
}

TEST(WindowDriver, ChildWindowsAtAnyDepthAndAClassInAnyCase) {
    TopWindow parent(kClassA, L"parent", false);
    ASSERT_TRUE(parent.hWnd);
    HWND group = ::CreateWindowExW(0, L"Static", L"group", WS_CHILD, 0, 0, 40, 40, parent.hWnd, nullptr,
                                   nullptr, nullptr);
    HWND edit =
        ::CreateWindowExW(0, L"Edit", L"deep text", WS_CHILD, 0, 0, 30, 10, group, nullptr, nullptr, nullptr);
    ASSERT_TRUE(group && edit);
    const std::vector<HWND> children = ChildWindows(parent.hWnd);
    EXPECT_TRUE(Contains(children, group));
    EXPECT_TRUE(Contains(children, edit));
    EXPECT_EQ(FindChildWindow(parent.hWnd, L"EDIT"), edit);
    EXPECT_EQ(FindChildWindow(parent.hWnd, L"Button"), nullptr);
    std::wstring text;
    ASSERT_TRUE(ReadWindowText(edit, text));
    EXPECT_EQ(text, L"deep text");
}

// Every word that a state prints is read back as its bit, and a word for a clear bit is read
// as that bit negated.
TEST(WindowDriver, StateWordsReadBackWhatTheStatesPrint) {
    const std::wstring all = ControlStateNames(0x1F);
    EXPECT_EQ(all, L"exists,visible,enabled,selected,focused");
    for (LRESULT one = 1; one <= 0x10; one <<= 1) {
        LRESULT bit = 0;
        bool negate = true;
        ASSERT_TRUE(ControlStateByName(ControlStateNames(one), bit, negate)) << one;
        EXPECT_EQ(bit, one);
        EXPECT_FALSE(negate);
    }
    const struct {
        const wchar_t* word;
        LRESULT bit;
    } clear[] = {{L"hidden", CONTROL_STATE_VISIBLE},
                 {L"disabled", CONTROL_STATE_ENABLED},
                 {L"unselected", CONTROL_STATE_SELECTED}};
    for (const auto& c : clear) {
        LRESULT bit = 0;
        bool negate = false;
        ASSERT_TRUE(ControlStateByName(c.word, bit, negate));
        EXPECT_EQ(bit, c.bit);
        EXPECT_TRUE(negate);
    }
    LRESULT bit = 0;
    bool negate = false;
    EXPECT_FALSE(ControlStateByName(L"Visible", bit, negate));
    EXPECT_FALSE(ControlStateByName(L"", bit, negate));
    EXPECT_EQ(ControlStateNames(0), L"none");
}

TEST(WindowDriver, KeyNames) {
    const struct {
        const wchar_t* name;
        WORD vk;  // 0: no key
    } cases[] = {{L"Return", VK_RETURN},
                 {L"ESC", VK_ESCAPE},
                 {L"alt", VK_MENU},
                 {L"F1", VK_F1},
                 {L"f12", VK_F12},
                 {L"a", 'A'},
                 {L"7", '7'},
                 {L"f13", 0},
                 {L"f0", 0},
                 {L"F1x", 0},
                 {L"ab", 0},
                 {L"", 0},
                 {L"+", 0}};
    for (const auto& c : cases) {
        WORD vk = 0xFFFF;
        const bool known = KeyByName(c.name, vk);
        EXPECT_EQ(known, c.vk != 0) << "\"" << std::string(c.name, c.name + wcslen(c.name)) << "\"";
        if (c.vk) {
            EXPECT_EQ(vk, c.vk);
        }
    }
    // A chord with a part that names no key presses nothing and says which part it was.
    std::wstring unknown;
    EXPECT_FALSE(PressChord(L"ctrl+nokey+a", unknown));
    EXPECT_EQ(unknown, L"nokey");
}

// The script is one argument of /bin/sh: quotes and backslashes, also at its very end, arrive
// as they were written. Each script writes its output to the file first (the redirection leads)
// so that its own last characters end the command line.
TEST(WindowDriver, TheHostShellGetsTheScriptAsWritten) {
    const std::string dir = DRIVER_TEST_DIR;
    const std::wstring winDir = L"Z:" + std::wstring(dir.begin(), dir.end());
    ::CreateDirectoryW(winDir.c_str(), nullptr);
    const std::wstring out = winDir + L"\\out";
    const struct {
        const char* what;
        std::string command;
        std::string want;
    } cases[] = {
        {"plain", "/usr/bin/printf '%s' plain", "plain"},
        {"double quotes", "/usr/bin/printf '%s|%s' \"two words\" \"a\\\"b\"", "two words|a\"b"},
        {"backslashes before a quote", "/usr/bin/printf '%s' 'x\\\\\"y'", "x\\\\\"y"},
        {"backslashes at the end", "/usr/bin/printf '%s' x\\\\\\\\", "x\\\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::DeleteFileW(out.c_str());
        ASSERT_TRUE(RunHostShell("> '" + dir + "/out' " + c.command));
        std::string got;
        WaitUntil([&] { return ReadFileBytes(out, got) && got == c.want; }, 20000, 50);
        EXPECT_EQ(got, c.want);
    }
    // A file that never comes is not waited for beyond the limit.
    const ULONGLONG t0 = ::GetTickCount64();
    EXPECT_FALSE(WaitForSettledFile(winDir + L"\\never", 300));
    EXPECT_LT(::GetTickCount64() - t0, 5000u);
    RemoveTree(winDir);
}

}  // namespace
