#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "InstallTestSupport.h"
#include "install/DistributionTag.h"
#include "install/Registration.h"
#include "support/Handles.h"

namespace {

struct TagCase {
    const wchar_t* path;
    long channel;
    long agent;
};

// Without a "[", a later "]" and a "-" between them, both numbers are 1. With the "-", a side that
// does not begin with a number (after blanks and a sign) gives 0, and text behind the digits is
// dropped: "12abc" is 12 and "0x10" is 0. A number outside the range of a 32-bit long stops at its
// end, so 2147483648 becomes 2147483647.
const TagCase kTagCases[] = {
    {L"C:\\Downloads\\setup[12-345].exe", 12, 345},
    {L"C:\\Downloads\\setup.exe", 1, 1},
    {L"C:\\Downloads\\setup[12].exe", 1, 1},
    {L"C:\\Downloads\\setup[x-y].exe", 0, 0},
    {L"C:\\Downloads\\[7-8]\\setup.exe", 7, 8},
    // The first "[" of the whole path counts, and the first "]" after it.
    {L"C:\\[7-8]\\setup[12-345].exe", 7, 8},
    {L"C:\\a]b\\setup[3-4].exe", 3, 4},
    {L"C:\\setup[5-6.exe", 1, 1},
    {L"C:\\setup]5-6[.exe", 1, 1},
    {L"C:\\setup[].exe", 1, 1},
    {L"C:\\setup[-].exe", 0, 0},
    // Only the first "-" splits; the rest belongs to the agent's text.
    {L"C:\\setup[-5-6].exe", 0, 5},
    {L"C:\\setup[3--7].exe", 3, -7},
    {L"C:\\setup[+3-+7].exe", 3, 7},
    {L"C:\\setup[ \t 42- \t9].exe", 42, 9},
    {L"C:\\setup[12abc-34xyz].exe", 12, 34},
    {L"C:\\setup[1 2-3 4].exe", 1, 3},
    {L"C:\\setup[2147483647-2147483648].exe", 2147483647L, 2147483647L},
    {L"C:\\setup[99999999999-3--99999999999].exe", 2147483647L, 3},
    {L"C:\\setup[5--2147483648].exe", 5, -2147483647L - 1},
    {L"C:\\setup[5--99999999999].exe", 5, -2147483647L - 1},
    {L"C:\\setup[007-010].exe", 7, 10},
    {L"C:\\setup[0x10-0x20].exe", 0, 0},
};

TEST(DistributionTag, NumbersFollowTheFirstBracketedTag) {
    for (const TagCase& c : kTagCases) {
        const DistributionNumbers numbers = ParseDistributionTag(c.path);
        EXPECT_EQ(c.channel, numbers.channel)
            << "channel of " << testing::PrintToString(std::wstring(c.path));
        EXPECT_EQ(c.agent, numbers.agent) << "agent of " << testing::PrintToString(std::wstring(c.path));
    }
}

TEST(DistributionTag, InstallerFilePathIsTheMainModule) {
    wchar_t expected[MAX_PATH * 2] = {};
    ::GetModuleFileNameW(nullptr, expected, MAX_PATH * 2);
    EXPECT_EQ(std::wstring(expected), GetInstallerFilePath());
}

TEST(ChannelSettings, ExistingFileKeepsItsOtherEntries) {
    CTempFolder folder(L"ini");
    const std::wstring file = folder.Path() + L"\\channel.ini";
    ASSERT_TRUE(WriteFileBytes(file, "[other]\r\nx=1\r\n[config]\r\nagent=9\r\nkeep=yes\r\nchannel=9\r\n"));

    std::wstring refused;
    EXPECT_TRUE(WriteChannelSettings(folder.Path(), DistributionNumbers{-12, 2147483647L}, refused));

    EXPECT_EQ(L"2147483647", ReadIniValue(file, L"config", L"agent"));
    EXPECT_EQ(L"-12", ReadIniValue(file, L"config", L"channel"));
    EXPECT_EQ(L"yes", ReadIniValue(file, L"config", L"keep"));
    EXPECT_EQ(L"1", ReadIniValue(file, L"other", L"x"));
}

TEST(ChannelSettings, AgentIsWrittenBeforeChannel) {
    CTempFolder folder(L"iniorder");
    std::wstring refused;
    EXPECT_TRUE(WriteChannelSettings(folder.Path(), DistributionNumbers{4, 5}, refused));
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(folder.Path() + L"\\channel.ini", bytes));
    const size_t agent = bytes.find("agent=5");
    const size_t channel = bytes.find("channel=4");
    ASSERT_NE(std::string::npos, agent) << bytes;
    ASSERT_NE(std::string::npos, channel) << bytes;
    EXPECT_LT(agent, channel) << bytes;
    EXPECT_EQ(0u, bytes.find("[config]")) << bytes;
}

// The installer reads its own file name: run the probe installer under a table of names and
// read the settings file each run wrote.
DWORD RunProgram(const std::wstring& program, const std::wstring& arguments) {
    // The program is quoted because its path may hold spaces. The string is a local copy because
    // CreateProcessW may write into the command line it is given.
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                          &pi))
        return static_cast<DWORD>(-1);
    CKernelHandle process(pi.hProcess);
    CKernelHandle thread(pi.hThread);
    ::WaitForSingleObject(pi.hProcess, 120000);
    // Stays -2 if the exit code cannot be read. If the wait runs out after two minutes, the code
    // read is STILL_ACTIVE (259), which fails the caller's check for 0 as well.
    DWORD code = static_cast<DWORD>(-2);
    ::GetExitCodeProcess(pi.hProcess, &code);
    return code;
}

// The numbers are text here because they are compared with what ReadIniValue returns.
struct FileNameCase {
    const wchar_t* folder;  // under the temporary folder, "" for none
    const wchar_t* name;
    const wchar_t* channel;
    const wchar_t* agent;
};

// The names must be ones Windows accepts for a file, so the tab cases of kTagCases cannot appear
// here. The first "[" of the whole path counts, so the temporary folder's own path must not hold
// one.
const FileNameCase kFileNameCases[] = {
    {L"", L"setup[12-345].exe", L"12", L"345"},
    {L"", L"setup.exe", L"1", L"1"},
    {L"", L"setup[12].exe", L"1", L"1"},
    {L"", L"setup[x-y].exe", L"0", L"0"},
    {L"[7-8]", L"setup.exe", L"7", L"8"},
    {L"", L"setup[ 3- -4].exe", L"3", L"-4"},
    {L"", L"setup[99999999999--99999999999].exe", L"2147483647", L"-2147483648"},
};

TEST(ChannelSettings, InstallerFileNameGivesTheNumbers) {
    DeleteUninstallKey();
    const std::wstring probe = TestBinaryDir() + L"\\install_probe.exe";
    ASSERT_TRUE(FileExists(probe));
    for (const FileNameCase& c : kFileNameCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.folder) + L"\\" + c.name));
        CTempFolder root(L"names");
        std::wstring dir = root.Path();
        if (*c.folder) {
            dir += std::wstring(L"\\") + c.folder;
            ASSERT_TRUE(::CreateDirectoryW(dir.c_str(), nullptr));
        }
        const std::wstring installer = dir + L"\\" + c.name;
        ASSERT_TRUE(::CopyFileW(probe.c_str(), installer.c_str(), FALSE));
        // The product goes beside the tagged folder, not into it, so the tag reaches the run
        // through the installer's path alone.
        const std::wstring target = root.Path() + L"\\product";

        // "0 0" turns both shortcuts off. Exit code 0 means the probe saw exactly one outcome
        // message and it was WM_INSTALL_DONE.
        ASSERT_EQ(0u, RunProgram(installer, L"\"" + target + L"\" 0 0"));

        const std::wstring ini = target + L"\\channel.ini";
        EXPECT_EQ(std::wstring(c.channel), ReadIniValue(ini, L"config", L"channel"));
        EXPECT_EQ(std::wstring(c.agent), ReadIniValue(ini, L"config", L"agent"));
        EXPECT_TRUE(FileExists(target + L"\\kavro.exe"));
    }
    DeleteUninstallKey();
}

}  // namespace
