/*
 * Runs the install worker from end to end against real folders, the real registry and real
 * shortcuts, and checks what a run leaves behind. A test fills in a CTestHost with path, options
 * and resource module, RunOnce starts the run and returns its outcome message, and the helpers
 * then compare disk, links, uninstall entry and log with what is expected. The uninstall key and
 * the shortcuts are shared by the whole machine, so the fixture clears them around each test, and
 * tests that loop over cases do so themselves where a leftover would matter. Failures are provoked
 * through odd resource carriers, locked or linked files and function hooks.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "InstallTestSupport.h"
#include "TestLinks.h"
#include "install/InstallOutcome.h"
#include "install/InstallTestHooks.h"
#include "install/InstallWorker.h"
#include "install/Registration.h"
#include "install/UninstallEntry.h"
#include "install/UnzipPackage.h"
#include "support/Handles.h"
#include "support/ScopedHooks.h"
#include "support/LogFile.h"

namespace {

// The program that carries the real payload archive; loaded here for its resources only.
const wchar_t kPayloadCarrier[] = L"install_probe.exe";

// A run with a desktop shortcut writes every value of the entry's table (the carrier has a
// version block, the build quiet uninstall arguments); one without it all but "DisplayShortcut".
const DWORD kAllValues = static_cast<DWORD>(std::size(kUninstallEntryValues));

// Hook for the desktop folder lookup: an empty string is the answer that makes a run log the
// failure and go on without a desktop link.
std::wstring NoDesktop() { return std::wstring(); }

// Lists files and folders directly in the folder, without descending. A folder that cannot be
// opened gives the same empty set as an empty one, so compare against a set that names something.
std::set<std::wstring> FileNamesIn(const std::wstring& folder) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW data;
    CFindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &data));
    if (!find) return names;
    do {
        // Testing only the first character drops "." and "..", but also hides every other name
        // that starts with a dot.
        if (data.cFileName[0] != L'.') names.insert(data.cFileName);
    } while (::FindNextFileW(find.Get(), &data));
    return names;
}

// Every file and folder of the packed tree must be in the install folder, with its bytes.
void ExpectTreeInstalled(const std::wstring& source, const std::wstring& installed) {
    // The comparison goes one way: files that exist only in the install folder are not reported,
    // which lets the reinstall test keep a user's file there. An empty source folder would pass as
    // well.
    WIN32_FIND_DATAW data;
    CFindHandle find(::FindFirstFileW((source + L"\\*").c_str(), &data));
    // A fatal assertion returns from this call alone; after a failed subfolder the caller's loop
    // still goes on with its next entry.
    ASSERT_TRUE(find) << testing::PrintToString(source);
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring from = source + L"\\" + name;
        const std::wstring to = installed + L"\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            EXPECT_TRUE(DirectoryExists(to)) << testing::PrintToString(to);
            ExpectTreeInstalled(from, to);
        } else {
            std::string expected, actual;
            // An unreadable source file ends this folder's comparison, since there is nothing to
            // compare with. A missing installed file is a non-fatal failure, so one run reports
            // all those met.
            ASSERT_TRUE(ReadFileBytes(from, expected));
            EXPECT_TRUE(ReadFileBytes(to, actual)) << testing::PrintToString(to);
            EXPECT_EQ(expected, actual) << testing::PrintToString(to);
        }
    } while (::FindNextFileW(find.Get(), &data));
}

// The bytes of every file below folder.
ULONGLONG TreeBytes(const std::wstring& folder) {
    // Adds up file sizes as the directory entries give them, without opening files; a folder that
    // cannot be listed counts as 0.
    ULONGLONG total = 0;
    WIN32_FIND_DATAW data;
    CFindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &data));
    if (!find) return 0;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        // The high half of the size is widened to 64 bits before it is shifted, because shifting a
        // 32-bit value by 32 is undefined.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            total += TreeBytes(folder + L"\\" + name);
        else
            total += (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    } while (::FindNextFileW(find.Get(), &data));
    return total;
}

// Searching from index 1 keeps the leading pair of a network path. Each pass erases one separator
// and searches again, so a run of three also shrinks to one: a\\\b becomes a\\b, then a\b.
std::wstring CollapseDoubledSeparators(std::wstring path) {
    for (size_t pos; (pos = path.find(L"\\\\", 1)) != std::wstring::npos;) path.erase(pos, 1);
    return path;
}

// Fixture for one worker test: a temporary folder for installs and the log, and hooks that last as
// long as the fixture.
class InstallRun : public testing::Test {
protected:
    // Cleaning before the test as well as after it covers state left by a run that was aborted
    // before its TearDown.
    void SetUp() override {
        DeleteUninstallKey();
        RemoveInstalledShortcuts();
        m_log = m_work.Path() + L"\\log.txt";
        // The log lies in this test's own temporary folder, so comparing its whole text is not
        // disturbed by other tests.
        g_LogFile.SetLogFile(m_log, 1024);
        // The real system calls, whatever an earlier test left; its own hooks go with the fixture.
        *m_hooks = {};
    }
    void TearDown() override {
        DeleteUninstallKey();
        RemoveInstalledShortcuts();
    }

    // Runs one install and requires exactly one outcome message.
    PostedMessage RunOnce(CTestHost& host) {
        // The count is checked without a fatal assertion because GoogleTest allows those only in
        // functions returning void. With no message posted, the placeholder result makes the
        // caller's own comparisons fail instead of reading an empty vector.
        const std::vector<PostedMessage> posted = host.RunInstall();
        EXPECT_EQ(1u, posted.size());
        if (posted.empty()) return PostedMessage{0, -1, -1};
        return posted[0];
    }

    // Compares the stored bytes including the terminating zero, so text written one character
    // short fails although it would read the same. The assertion leaves only this helper; the
    // calling test continues.
    void ExpectText(const wchar_t* name, const std::wstring& text) {
        RegistryValue value;
        ASSERT_TRUE(ReadUninstallValue(name, value)) << testing::PrintToString(std::wstring(name));
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), value.type) << testing::PrintToString(std::wstring(name));
        EXPECT_EQ(TextBytesWithZero(text), value.data) << testing::PrintToString(std::wstring(name));
    }

    // A missing value stops here, so that the initial 0 of the local is never taken for a stored
    // number.
    void ExpectNumber(const wchar_t* name, DWORD number) {
        DWORD stored = 0;
        ASSERT_TRUE(ReadUninstallNumber(name, stored)) << testing::PrintToString(std::wstring(name));
        EXPECT_EQ(number, stored) << testing::PrintToString(std::wstring(name));
    }

    // Nothing of the registration exists: no settings file, link or uninstall entry.
    void ExpectNothingRegistered(const std::wstring& folder) {
        // The payload itself is deliberately not checked, because a run may stop after unpacking;
        // callers check for the program or the folder where that matters.
        EXPECT_FALSE(FileExists(folder + L"\\channel.ini"));
        EXPECT_FALSE(UninstallKeyExists());
        EXPECT_FALSE(FileExists(DesktopLinkPath()));
        EXPECT_FALSE(DirectoryExists(StartMenuKavroFolder()));
    }

    CTempFolder m_work{L"run"};
    std::wstring m_log;
    // Destroyed after TearDown, so a test's hooks are still set while the fixture cleans up.
    CScopedHooks<InstallTestHooks> m_hooks{g_installTestHooks};
};

TEST_F(InstallRun, CompleteInstallWithBothShortcuts) {
    // The settings file's numbers come from this program's name, which carries no tag.
    ASSERT_EQ(std::wstring::npos, GetInstallerFilePath().find(L'['));
    CResourceModule payload(kPayloadCarrier);
    ASSERT_TRUE(payload.Get());
    CTestHost host;
    // Neither this folder nor its parent exists yet, so the run has to create both. The space
    // brings out the quoting of commands, and the Chinese characters show that the path stays wide
    // throughout.
    const std::wstring folder = m_work.Path() + L"\\Program Files\\Kavro加速器";
    host.m_path = folder;
    host.m_bDesktop = true;
    host.m_bStartMenu = true;
    host.m_hInstance = payload.Get();

    const PostedMessage outcome = RunOnce(host);
    EXPECT_EQ(WM_INSTALL_DONE, outcome.message);
    EXPECT_EQ(0, outcome.wParam);
    EXPECT_EQ(0, outcome.lParam);

    ExpectTreeInstalled(PAYLOAD_TREE_DIR, folder);
    // These names are spelt out because the tree comparison takes its list from the source tree
    // and would not notice a file missing from that tree too.
    EXPECT_TRUE(FileExists(folder + L"\\kavro.exe"));
    EXPECT_TRUE(FileExists(folder + L"\\unins000.exe"));
    EXPECT_TRUE(FileExists(folder + L"\\drivers\\x86\\tap.inf"));

    const std::wstring ini = folder + L"\\channel.ini";
    EXPECT_EQ(L"1", ReadIniValue(ini, L"config", L"agent"));
    EXPECT_EQ(L"1", ReadIniValue(ini, L"config", L"channel"));

    const std::wstring program = folder + L"\\kavro.exe";
    const std::wstring uninstaller = folder + L"\\unins000.exe";
    const std::wstring desktopLink = DesktopLinkPath();
    EXPECT_EQ(program, ResolveShortcut(desktopLink));
    EXPECT_EQ(program, ResolveShortcut(StartMenuKavroFolder() + L"\\Kavro.lnk"));
    EXPECT_EQ(uninstaller, ResolveShortcut(StartMenuKavroFolder() + L"\\卸载Kavro.lnk"));

    // The count together with the checks below pins the entry down: an additional value fails
    // here, a missing or wrong one fails by name.
    EXPECT_EQ(kAllValues, CountUninstallValues());
    ExpectText(L"DisplayName", L"kavro");
    // "Program Files" holds a space: the command line is quoted, the other paths are not.
    ExpectText(L"UninstallString", L"\"" + uninstaller + L"\"");
    ExpectText(L"DisplayIcon", program);
    ExpectText(L"DisplayShortcut", desktopLink);
    ExpectText(L"DisplayVersion", L"6.7.8.90");
    ExpectText(L"Publisher", L"样例 Maker");
    ExpectText(L"InstallLocation", folder);
    // Adding 1023 before dividing rounds up to whole KiB: 1024 bytes give 1, 1025 give 2.
    ExpectNumber(L"EstimatedSize", static_cast<DWORD>((TreeBytes(PAYLOAD_TREE_DIR) + 1023) / 1024));
    ExpectNumber(L"NoModify", 1);
    ExpectNumber(L"NoRepair", 1);
    // The build's QUIET_UNINSTALL_ARGS, as CMake holds the setting.
    ExpectText(L"QuietUninstallString", L"\"" + uninstaller + L"\" " + QUIET_UNINSTALL_ARGS_SETTING);
    // The carrier's product version is 6.7.8.90, its file version 2.3.4.5.
    ExpectNumber(L"VersionMajor", 6);
    ExpectNumber(L"VersionMinor", 7);

    // A successful run writes no log record at all.
    EXPECT_EQ(L"", ReadLogText(m_log));
}

// The host's path is left as constructed, so this test depends on a new CTestHost having an empty
// one.
TEST_F(InstallRun, EmptyPathTouchesNothing) {
    CResourceModule payload(kPayloadCarrier);
    CTestHost host;
    host.m_bDesktop = true;
    host.m_bStartMenu = true;
    host.m_hInstance = payload.Get();

    const PostedMessage outcome = RunOnce(host);
    EXPECT_EQ(WM_INSTALL_FAILED, outcome.message);
    EXPECT_EQ(INSTALL_ERR_NO_PATH, outcome.wParam);
    EXPECT_EQ(0, outcome.lParam);
    // No read of the module handle shows that the path is checked before the payload is looked
    // for.
    EXPECT_EQ(0, host.m_nInstanceReads);
    EXPECT_FALSE(UninstallKeyExists());
    EXPECT_FALSE(FileExists(DesktopLinkPath()));
    EXPECT_FALSE(DirectoryExists(StartMenuKavroFolder()));
    EXPECT_EQ(L"", ReadLogText(m_log));
}

// A program with an unusable payload resource, and the code its run must post in wParam.
struct ResourceCase {
    const wchar_t* carrier;
    long code;
};

TEST_F(InstallRun, MissingOrEmptyPayloadResource) {
    const ResourceCase cases[] = {
        {L"install_res_none.exe", INSTALL_ERR_NO_RESOURCE},
        {L"install_res_empty.exe", INSTALL_ERR_RESOURCE_SIZE},
    };
    for (const ResourceCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.carrier)));
        CResourceModule carrier(c.carrier);
        ASSERT_TRUE(carrier.Get());
        CTestHost host;
        const std::wstring folder = m_work.Path() + L"\\product";
        host.m_path = folder;
        host.m_bDesktop = true;
        host.m_bStartMenu = true;
        host.m_hInstance = carrier.Get();

        const PostedMessage outcome = RunOnce(host);
        EXPECT_EQ(WM_INSTALL_FAILED, outcome.message);
        EXPECT_EQ(c.code, outcome.wParam);
        EXPECT_EQ(0, outcome.lParam);
        // The payload is checked before the install folder is created, so even the folder must be
        // absent.
        EXPECT_FALSE(DirectoryExists(folder));
        ExpectNothingRegistered(folder);
    }
    EXPECT_EQ(L"", ReadLogText(m_log));
}

// A program whose archive cannot be unpacked, and the error expected both in lParam and in the
// log.
struct ExtractionCase {
    const wchar_t* carrier;
    long error;
};

TEST_F(InstallRun, ExtractionFailureEndsTheRunWithItsErrorNumber) {
    const ExtractionCase cases[] = {
        {L"install_res_garbage.exe", UNZIP_ERR_OPEN},
        {L"install_res_encrypted.exe", UNZIP_ERR_PASSWORD},
    };
    std::wstring expectedLog;
    for (const ExtractionCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.carrier)));
        CResourceModule carrier(c.carrier);
        ASSERT_TRUE(carrier.Get());
        CTestHost host;
        // Each carrier gets a folder named after it, so nothing one case leaves on disk reaches
        // the next.
        const std::wstring folder = m_work.Path() + L"\\" + c.carrier;
        host.m_path = folder;
        host.m_bDesktop = true;
        host.m_bStartMenu = true;
        host.m_hInstance = carrier.Get();

        const PostedMessage outcome = RunOnce(host);
        EXPECT_EQ(WM_INSTALL_FAILED, outcome.message);
        EXPECT_EQ(INSTALL_ERR_UNZIP, outcome.wParam);
        EXPECT_EQ(c.error, outcome.lParam);
        ExpectNothingRegistered(folder);
        // Both runs write to the same log, so the expected text grows with each case and also
        // fixes the order of the records.
        expectedLog += L"[.\\MainWnd 457]安装包解压失败,err=" + std::to_wstring(c.error) + L"\r\n";
    }
    const std::wstring log = ReadLogText(m_log);
    std::wstring records;
    // Collects just the records that start with this tag, leaving out whatever stands before them
    // on the line. With a tag at 21 and its line end at 60, 41 characters are taken, line end
    // included, and the search resumes at 60. A record without a line end is taken to the end of
    // the log, and setting pos to the log's size then ends the loop.
    for (size_t pos = 0; (pos = log.find(L"[.\\MainWnd", pos)) != std::wstring::npos;) {
        const size_t end = log.find(L"\r\n", pos);
        records += log.substr(pos, end == std::wstring::npos ? end : end + 2 - pos);
        pos = end == std::wstring::npos ? log.size() : end;
    }
    EXPECT_EQ(expectedLog, records);
}

TEST_F(InstallRun, ProgramHeldOpenStopsTheExtraction) {
    CResourceModule payload(kPayloadCarrier);
    CTestHost host;
    const std::wstring folder = m_work.Path() + L"\\busy";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    // A running copy of the product holds its program open without sharing.
    CKernelHandle running(::CreateFileW((folder + L"\\kavro.exe").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                        nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(running);
    host.m_path = folder;
    host.m_bDesktop = true;
    host.m_bStartMenu = true;
    host.m_hInstance = payload.Get();

    const PostedMessage outcome = RunOnce(host);
    EXPECT_EQ(WM_INSTALL_FAILED, outcome.message);
    EXPECT_EQ(INSTALL_ERR_UNZIP, outcome.wParam);
    EXPECT_EQ(UNZIP_ERR_CREATE_FILE, outcome.lParam);
    // Items before the program (in the archive's sorted order) stay on disk.
    EXPECT_TRUE(FileExists(folder + L"\\drivers\\x86\\tap.inf"));
    ExpectNothingRegistered(folder);
    EXPECT_NE(std::wstring::npos, ReadLogText(m_log).find(L"[.\\MainWnd 457]安装包解压失败,err=512\r\n"));
}

// One combination of the two shortcut options, used by OptionsDecideTheShortcuts below.
struct OptionCase {
    bool desktop;
    bool startMenu;
};

// A standard user made the proposed folder beforehand as a link to a folder of theirs, or put a
// link where the settings file goes. The links go by the Unix side (under Wine, removing a link
// by name acts on what it leads to).
TEST_F(InstallRun, PlantedLinksAreNotWrittenThrough) {
    CResourceModule payload(kPayloadCarrier);
    ASSERT_TRUE(payload.Get());
    const std::wstring elsewhere = m_work.Path() + L"\\elsewhere";
    ASSERT_TRUE(::CreateDirectoryW(elsewhere.c_str(), nullptr));
    // This file stands for settings that belong to someone else; its exact bytes are compared
    // again at the end of the test.
    ASSERT_TRUE(WriteFileBytes(elsewhere + L"\\win.ini", "[boot]\r\nshell=explorer.exe\r\n"));

    // The proposed folder is a link: the run ends as when a file cannot be created, and says where.
    const std::wstring proposed = m_work.Path() + L"\\kavro";
    ASSERT_TRUE(PlantSymbolicLink(proposed, UnixPathUnderWine(elsewhere)));
    CTestHost host;
    host.m_path = proposed;
    // Marks the path as the installer's own proposal rather than the user's choice. The same link
    // is refused with this flag set and followed with it cleared.
    host.m_bProposed = true;
    host.m_hInstance = payload.Get();
    const PostedMessage refused = RunOnce(host);
    EXPECT_EQ(WM_INSTALL_FAILED, refused.message);
    EXPECT_EQ(INSTALL_ERR_UNZIP, refused.wParam);
    EXPECT_EQ(UNZIP_ERR_CREATE_FILE, refused.lParam);
    // The link's target still holds its one file, so nothing was unpacked through the link before
    // the run was refused.
    EXPECT_EQ(std::set<std::wstring>({L"win.ini"}), FileNamesIn(elsewhere));
    EXPECT_FALSE(UninstallKeyExists());
    const std::wstring log = ReadLogText(m_log);
    EXPECT_NE(std::wstring::npos, log.find(L"[.\\MainWnd 457]安装包解压失败,err=512\r\n")) << testing::PrintToString(log);
    EXPECT_NE(std::wstring::npos, log.find(L"[.\\MainWnd 471]拒绝经由链接写入:" + proposed + L"\r\n"))
        << testing::PrintToString(log);

    // The user typed the same link: it leads where the user wants the product.
    host.m_bProposed = false;
    EXPECT_EQ(WM_INSTALL_DONE, RunOnce(host).message);
    EXPECT_TRUE(FileExists(elsewhere + L"\\kavro.exe"));
    // The link is removed by hand here, before the fixture's temporary folder goes, so that
    // cleaning up the folder does not meet it.
    ASSERT_TRUE(RemoveSymbolicLink(proposed));

    // A plain folder whose settings file is a link to another program's settings: the product
    // installs, the settings are not written through the link, and the log names it.
    const std::wstring folder = m_work.Path() + L"\\plain";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(PlantSymbolicLink(folder + L"\\channel.ini", UnixPathUnderWine(elsewhere + L"\\win.ini")));
    host.m_path = folder;
    host.m_bProposed = true;
    EXPECT_EQ(WM_INSTALL_DONE, RunOnce(host).message);
    std::string settings;
    ASSERT_TRUE(ReadFileBytes(elsewhere + L"\\win.ini", settings));
    EXPECT_EQ("[boot]\r\nshell=explorer.exe\r\n", settings);
    // The record names the settings file itself, whereas the refusal above named the folder.
    EXPECT_NE(std::wstring::npos, ReadLogText(m_log).find(L"[.\\MainWnd 471]拒绝经由链接写入:" + folder + L"\\channel.ini\r\n"));
    EXPECT_TRUE(RemoveSymbolicLink(folder + L"\\channel.ini"));
}

TEST_F(InstallRun, OptionsDecideTheShortcuts) {
    const OptionCase cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    CResourceModule payload(kPayloadCarrier);
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "desktop " << c.desktop << " start menu " << c.startMenu);
        // Without this, the link and the DisplayShortcut value of an earlier case would survive
        // into one that has the desktop option off, as a run does not remove them.
        DeleteUninstallKey();
        RemoveInstalledShortcuts();
        CTestHost host;
        const std::wstring folder =
            m_work.Path() + L"\\opt" + std::to_wstring(c.desktop) + std::to_wstring(c.startMenu);
        host.m_path = folder;
        host.m_bDesktop = c.desktop;
        host.m_bStartMenu = c.startMenu;
        host.m_hInstance = payload.Get();

        EXPECT_EQ(WM_INSTALL_DONE, RunOnce(host).message);
        EXPECT_EQ(c.desktop, FileExists(DesktopLinkPath()));
        EXPECT_EQ(c.startMenu, FileExists(StartMenuKavroFolder() + L"\\Kavro.lnk"));
        EXPECT_EQ(c.startMenu, FileExists(StartMenuKavroFolder() + L"\\卸载Kavro.lnk"));
        // Only the desktop option changes the number of values; the Start Menu links have none in
        // the entry.
        EXPECT_EQ(c.desktop ? kAllValues : kAllValues - 1, CountUninstallValues());
        RegistryValue value;
        EXPECT_EQ(c.desktop, ReadUninstallValue(L"DisplayShortcut", value));
        // The command is expected without quotes, which holds only while the temporary folder's
        // path has no space. Other tests here rely on the same.
        ExpectText(L"UninstallString", folder + L"\\unins000.exe");
        EXPECT_TRUE(FileExists(folder + L"\\channel.ini"));
    }
}

TEST_F(InstallRun, NoDesktopFolderIsLoggedAndTheInstallCompletes) {
    m_hooks->desktopFolder = &NoDesktop;
    CResourceModule payload(kPayloadCarrier);
    CTestHost host;
    const std::wstring folder = m_work.Path() + L"\\nodesktop";
    host.m_path = folder;
    host.m_bDesktop = true;
    host.m_bStartMenu = true;
    host.m_hInstance = payload.Get();

    EXPECT_EQ(WM_INSTALL_DONE, RunOnce(host).message);
    const std::wstring log = ReadLogText(m_log);
    // Guards the substr below, which throws when its start lies beyond the end of the text. The
    // first 21 characters are the part of the line before the tag; comparing all the rest shows
    // that this is the only record.
    ASSERT_GE(log.size(), 21u);
    EXPECT_EQ(L"[.\\MainWnd 509]获取桌面路径失败\r\n", log.substr(21));
    EXPECT_FALSE(FileExists(DesktopLinkPath()));
    RegistryValue value;
    EXPECT_FALSE(ReadUninstallValue(L"DisplayShortcut", value));
    EXPECT_EQ(kAllValues - 1, CountUninstallValues());
    EXPECT_EQ(folder + L"\\kavro.exe", ResolveShortcut(StartMenuKavroFolder() + L"\\Kavro.lnk"));
}

// Installs three times into different folders: the second run must take over links and values, the
// third only those its options cover.
TEST_F(InstallRun, ReinstallOverwritesShortcutsAndValues) {
    CResourceModule payload(kPayloadCarrier);
    const std::wstring first = m_work.Path() + L"\\first";
    const std::wstring second = m_work.Path() + L"\\second";
    const std::wstring third = m_work.Path() + L"\\third";
    {
        CTestHost host;
        host.m_path = first;
        host.m_bDesktop = true;
        host.m_bStartMenu = true;
        host.m_hInstance = payload.Get();
        ASSERT_EQ(WM_INSTALL_DONE, RunOnce(host).message);
    }
    // The second folder already holds an old program and a file of the user's.
    ASSERT_TRUE(::CreateDirectoryW(second.c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(second + L"\\kavro.exe", "old program"));
    ASSERT_TRUE(WriteFileBytes(second + L"\\notes.txt", "mine"));
    // The two numbers must be replaced by 1 while lang stays zh, which shows that single keys are
    // updated and the file is not rewritten as a whole.
    ASSERT_TRUE(
        WriteFileBytes(second + L"\\channel.ini", "[config]\r\nagent=77\r\nchannel=88\r\nlang=zh\r\n"));
    {
        CTestHost host;
        host.m_path = second;
        host.m_bDesktop = true;
        host.m_bStartMenu = true;
        host.m_hInstance = payload.Get();
        ASSERT_EQ(WM_INSTALL_DONE, RunOnce(host).message);
    }
    EXPECT_EQ(second + L"\\kavro.exe", ResolveShortcut(DesktopLinkPath()));
    EXPECT_EQ(second + L"\\kavro.exe", ResolveShortcut(StartMenuKavroFolder() + L"\\Kavro.lnk"));
    EXPECT_EQ(second + L"\\unins000.exe", ResolveShortcut(StartMenuKavroFolder() + L"\\卸载Kavro.lnk"));
    ExpectText(L"UninstallString", second + L"\\unins000.exe");
    ExpectText(L"DisplayIcon", second + L"\\kavro.exe");
    ExpectTreeInstalled(PAYLOAD_TREE_DIR, second);
    std::string notes;
    EXPECT_TRUE(ReadFileBytes(second + L"\\notes.txt", notes));
    EXPECT_EQ("mine", notes);
    EXPECT_EQ(L"1", ReadIniValue(second + L"\\channel.ini", L"config", L"agent"));
    EXPECT_EQ(L"1", ReadIniValue(second + L"\\channel.ini", L"config", L"channel"));
    EXPECT_EQ(L"zh", ReadIniValue(second + L"\\channel.ini", L"config", L"lang"));

    // A later run without the desktop option leaves the earlier link and its value alone.
    {
        CTestHost host;
        // Both shortcut options keep the values a new CTestHost has, which this part needs to be
        // off.
        host.m_path = third;
        host.m_hInstance = payload.Get();
        ASSERT_EQ(WM_INSTALL_DONE, RunOnce(host).message);
    }
    ExpectText(L"UninstallString", third + L"\\unins000.exe");
    // The entry is now mixed: the uninstall command points to the third folder, while the desktop
    // value and link still belong to the second install. Values are overwritten one by one; the
    // key is not cleared first.
    ExpectText(L"DisplayShortcut", DesktopLinkPath());
    EXPECT_EQ(second + L"\\kavro.exe", ResolveShortcut(DesktopLinkPath()));
}

TEST_F(InstallRun, FolderEndingInSeparatorIsUsedUnchanged) {
    CResourceModule payload(kPayloadCarrier);
    CTestHost host;
    const std::wstring folder = m_work.Path() + L"\\trailing\\";
    host.m_path = folder;
    host.m_bDesktop = true;
    host.m_bStartMenu = true;
    host.m_hInstance = payload.Get();

    EXPECT_EQ(WM_INSTALL_DONE, RunOnce(host).message);
    ExpectText(L"UninstallString", folder + L"\\unins000.exe");
    ExpectText(L"DisplayIcon", folder + L"\\kavro.exe");
    EXPECT_TRUE(FileExists(folder + L"\\kavro.exe"));
    EXPECT_EQ(L"1", ReadIniValue(folder + L"\\channel.ini", L"config", L"agent"));
    // The link was given the path with its doubled separator; both name the same file.
    EXPECT_EQ(CollapseDoubledSeparators(folder + L"\\kavro.exe"),
              CollapseDoubledSeparators(ReadShortcutPath(DesktopLinkPath())));
    EXPECT_EQ(CollapseDoubledSeparators(folder + L"\\unins000.exe"),
              CollapseDoubledSeparators(ReadShortcutPath(StartMenuKavroFolder() + L"\\卸载Kavro.lnk")));
}

// Where a run throws in the tests below, and what.
InstallMoment g_throwAt = InstallMoment::InputsRead;
// The hooks are plain function pointers and cannot carry state, so these choices are globals. The
// fixture does not reset them; a test has to set what it depends on.
bool g_throwOutOfMemory = true;
// Storing the pointer in a volatile object gives the allocation a visible use, so the optimizer
// has no ground to drop it.
void* volatile g_allocationSink = nullptr;

// A real allocation that the heap cannot give (std::bad_alloc), or another exception of the
// library's (std::length_error).
void ThrowNow() {
    // Asks for half the address space: 2147483647 bytes in a 32-bit process. Should that ever
    // succeed, the length_error below is thrown instead, so this function never returns normally.
    if (g_throwOutOfMemory) g_allocationSink = ::operator new(static_cast<size_t>(-1) / 2);
    throw std::length_error("test");
}

// The worker reports each moment it reaches; all but the chosen one pass without effect.
void ThrowAtMoment(InstallMoment moment) {
    if (moment == g_throwAt) ThrowNow();
}

// Where and how a run throws, and what must follow. The detail is the expected lParam: the
// system's out-of-memory code for bad_alloc, 0 for another exception.
struct ThrowCase {
    const char* what;
    InstallMoment moment;
    bool outOfMemory;
    long detail;
    bool unpacked;  // the payload lies in the folder when it throws
};

// A run that throws posts the failure the window shows as an unknown error, once, wherever it
// stopped; what it had not yet done stays undone.
TEST_F(InstallRun, ARunThatThrowsPostsOneFailure) {
    const ThrowCase cases[] = {
        {"inputs read, out of memory", InstallMoment::InputsRead, true, ERROR_NOT_ENOUGH_MEMORY, false},
        {"payload copied, out of memory", InstallMoment::PayloadCopied, true, ERROR_NOT_ENOUGH_MEMORY, false},
        {"unpacked, out of memory", InstallMoment::Unpacked, true, ERROR_NOT_ENOUGH_MEMORY, true},
        {"unpacked, another exception", InstallMoment::Unpacked, false, 0, true},
    };
    CResourceModule payload(kPayloadCarrier);
    ASSERT_TRUE(payload.Get());
    // Set once for all cases; the loop steers it through the two globals.
    m_hooks->atInstallMoment = &ThrowAtMoment;
    for (const ThrowCase& c : cases) {
        SCOPED_TRACE(c.what);
        g_throwAt = c.moment;
        g_throwOutOfMemory = c.outOfMemory;
        CTestHost host;
        // Two cases share the moment Unpacked, so the flag is part of the name as well. A reused
        // folder could hold an earlier case's kavro.exe and spoil the check for it.
        const std::wstring folder = m_work.Path() + L"\\throw" + std::to_wstring(static_cast<int>(c.moment)) +
                                    std::to_wstring(c.outOfMemory);
        host.m_path = folder;
        host.m_bDesktop = true;
        host.m_bStartMenu = true;
        host.m_hInstance = payload.Get();

        const PostedMessage outcome = RunOnce(host);
        EXPECT_EQ(WM_INSTALL_FAILED, outcome.message);
        EXPECT_EQ(INSTALL_ERR_WORKER, outcome.wParam);
        EXPECT_EQ(c.detail, outcome.lParam);
        EXPECT_EQ(c.unpacked, FileExists(folder + L"\\kavro.exe"));
        ExpectNothingRegistered(folder);
    }
    // The window writes the record of a failure when the message reaches it.
    EXPECT_EQ(L"", ReadLogText(m_log));
}

// Adapts ThrowNow to the hook that runs after the outcome has been posted.
void ThrowAfterDone() { ThrowNow(); }

// Once the outcome is posted, nothing the thread meets afterwards posts a second one.
TEST_F(InstallRun, AThrowAfterTheOutcomeAddsNoSecondMessage) {
    CResourceModule payload(kPayloadCarrier);
    g_throwOutOfMemory = true;
    m_hooks->afterInstallDone = &ThrowAfterDone;
    CTestHost host;
    host.m_path = m_work.Path() + L"\\after";
    host.m_hInstance = payload.Get();
    const PostedMessage outcome = RunOnce(host);
    EXPECT_EQ(WM_INSTALL_DONE, outcome.message);
    // The entry is complete but for the desktop value, which was not asked for, so the throw came
    // after registration had finished.
    EXPECT_EQ(kAllValues - 1, CountUninstallValues());
}

// What the allocation hooks below were asked for; the test resets both before each case.
SIZE_T g_askedBytes = 0;
int g_allocations = 0;

// Fails the way a page allocation does, by returning null, after recording the request.
void* RefusePages(SIZE_T bytes) {
    ++g_allocations;
    g_askedBytes = bytes;
    return nullptr;
}

// The return is never reached, as ThrowNow always throws; it only completes the signature.
void* ThrowForPages(SIZE_T bytes) {
    ++g_allocations;
    g_askedBytes = bytes;
    ThrowNow();
    return nullptr;
}

// An allocation hook and the outcome message its run must end with.
struct CopyCase {
    const char* what;
    void* (*allocate)(SIZE_T);
    UINT message;
};

// The copy needs as much memory as the payload. Refused, the archive is read where the resource
// lies and the install completes all the same; an allocation that throws ends the run with the
// failure.
TEST_F(InstallRun, ThePayloadCopysAllocationFails) {
    const CopyCase cases[] = {
        {"refused", &RefusePages, WM_INSTALL_DONE},
        {"throwing", &ThrowForPages, WM_INSTALL_FAILED},
    };
    CResourceModule payload(kPayloadCarrier);
    ASSERT_TRUE(payload.Get());
    // Looks up the payload resource independently of the worker, to know the size the copy should
    // ask for.
    const HRSRC resource = ::FindResourceW(payload.Get(), MAKEINTRESOURCEW(109), L"ZIPINSTALL");
    ASSERT_NE(resource, nullptr);
    // The throw test above ends with this flag false, which would turn the expected out-of-memory
    // detail into 0.
    g_throwOutOfMemory = true;
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case registers the product, and the second then requires that no entry exists.
        DeleteUninstallKey();
        g_allocations = 0;
        g_askedBytes = 0;
        m_hooks->allocatePayloadPages = c.allocate;
        CTestHost host;
        const std::wstring folder =
            m_work.Path() + L"\\copy-" + std::wstring(c.what, c.what + strlen(c.what));
        host.m_path = folder;
        host.m_hInstance = payload.Get();

        const PostedMessage outcome = RunOnce(host);
        // One request of exactly the resource's size: a refused allocation is not tried again,
        // with the same or a smaller size.
        EXPECT_EQ(1, g_allocations);
        EXPECT_EQ(::SizeofResource(payload.Get(), resource), g_askedBytes);
        EXPECT_EQ(c.message, outcome.message);
        if (c.message == WM_INSTALL_DONE) {
            ExpectTreeInstalled(PAYLOAD_TREE_DIR, folder);
            ExpectText(L"UninstallString", folder + L"\\unins000.exe");
        } else {
            EXPECT_EQ(INSTALL_ERR_WORKER, outcome.wParam);
            EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, outcome.lParam);
            // The copy is made before anything is unpacked, so the throwing case must not even
            // create the folder.
            EXPECT_FALSE(DirectoryExists(folder));
            ExpectNothingRegistered(folder);
        }
    }
}

TEST_F(InstallRun, NoWindowNoRun) {
    // The precondition of the test: a window left set by an earlier host would let the call below
    // start a real run.
    ASSERT_EQ(nullptr, g_pMainWnd);
    // Called directly on the test's own thread, so its effects are complete when it returns.
    InstallThreadProc(nullptr);
    EXPECT_FALSE(UninstallKeyExists());
    EXPECT_EQ(L"", ReadLogText(m_log));
}

}  // namespace
