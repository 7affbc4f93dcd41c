#include <windows.h>
#include <gtest/gtest.h>
#include <string>

// Tests must never touch the user's own Wine prefix: it lies inside the build tree.
TEST(Harness, RunsInThePrivatePrefixOfTheBuildTree) {
    char prefix[1024] = {};
    ASSERT_GT(GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix), 0u);
    EXPECT_NE(std::string(prefix).find("/build/win64/wine/"), std::string::npos) << prefix;
}

TEST(Harness, WideLiteralsAreUtf16) {
    static_assert(sizeof(wchar_t) == 2, "wchar_t must be UTF-16 on Windows");
    const wchar_t* text = L"安装向导";
    EXPECT_EQ(text[0], 0x5B89);
    EXPECT_EQ(wcslen(text), 4u);
}

// A program that crashes on a thread of its own ends with the exception's code, as on Windows
// without a debugger; Wine's debugger would end it with 0, and a crash would pass as success.
TEST(Harness, AProgramThatCrashesOnAThreadEndsWithTheExceptionCode) {
    wchar_t self[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring probe(self);
    probe = probe.substr(0, probe.find_last_of(L"\\/") + 1) + L"harness_probe.exe";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::wstring command = L"\"" + probe + L"\" crash";
    ASSERT_TRUE(CreateProcessW(probe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << GetLastError();
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, DWORD(EXCEPTION_ACCESS_VIOLATION));
}
