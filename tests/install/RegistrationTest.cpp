#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <initializer_list>
#include <iterator>
#include <string>

#include "InstallTestSupport.h"
#include "install/InstallTestHooks.h"
#include "install/Registration.h"
#include "install/UninstallEntry.h"
#include "support/Handles.h"
#include "support/ScopedHooks.h"
#include "support/SystemHelpers.h"

namespace {

// The entry as the product knows it, spelt out here rather than taken from the code.
const wchar_t kEntryKeyPath[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kavro加速器";

TEST(Shortcut, LinkResolvesToItsTargetAndIsReplaced) {
    CTempFolder folder(L"link");
    const std::wstring first = folder.Path() + L"\\first.exe";
    // A space and Chinese characters in the name check that the link keeps a wide path whole.
    const std::wstring second = folder.Path() + L"\\第二 程序.exe";
    // Two bytes are enough, because the targets are never run.
    ASSERT_TRUE(WriteFileBytes(first, "MZ"));
    ASSERT_TRUE(WriteFileBytes(second, "MZ"));
    const std::wstring link = folder.Path() + L"\\卸载Kavro.lnk";

    EXPECT_TRUE(CreateShortcut(first, link));
    EXPECT_EQ(first, ResolveShortcut(link));

    EXPECT_TRUE(CreateShortcut(second, link));
    EXPECT_EQ(second, ResolveShortcut(link));

    // Exactly the one link file: replaced in place, not duplicated.
    int files = 0;
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder.Path() + L"\\*.lnk").c_str(), &data);
    // Stops here when nothing matches, because the loop below counts the first match before it
    // asks for another.
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    do {
        ++files;
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    EXPECT_EQ(1, files);
}

// The shortcut carries its target and nothing else: no arguments, no working folder, no icon
// of its own, no description, the default show command and no hot key.
TEST(Shortcut, SetsItsTargetAndNothingElse) {
    CTempFolder folder(L"linkfields");
    const std::wstring target = folder.Path() + L"\\kavro.exe";
    ASSERT_TRUE(WriteFileBytes(target, "MZ"));
    const std::wstring linkPath = folder.Path() + L"\\Kavro.lnk";
    ASSERT_TRUE(CreateShortcut(target, linkPath));

    ::CoInitialize(nullptr);
    {
        // The inner block ends the life of both pointers before CoUninitialize, as COM objects
        // must be released while COM is still up.
        CComPtr<IShellLinkW> link;
        CComPtr<IPersistFile> file;
        ASSERT_TRUE(SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                                 IID_IShellLinkW, link.PutVoid())));
        // Both interfaces belong to one object, so loading the file through this one fills the
        // fields read through link.
        ASSERT_TRUE(SUCCEEDED(link.QueryInterface(IID_IPersistFile, file)));
        ASSERT_TRUE(SUCCEEDED(file->Load(linkPath.c_str(), STGM_READ)));
        // A getter that writes nothing leaves this marker in the buffer, so an empty string proves
        // that the field was read and is blank.
        const wchar_t marker[] = L"<untouched>";
        wchar_t text[MAX_PATH];
        // These getters share one signature and can run in a loop through member pointers.
        // GetIconLocation also returns an index, so it is called on its own below.
        const struct {
            const char* field;
            HRESULT (STDMETHODCALLTYPE IShellLinkW::*get)(LPWSTR, int);
        } fields[] = {
            {"arguments", &IShellLinkW::GetArguments},
            {"working folder", &IShellLinkW::GetWorkingDirectory},
            {"description", &IShellLinkW::GetDescription},
        };
        for (const auto& f : fields) {
            wcscpy(text, marker);
            (link.Get()->*f.get)(text, MAX_PATH);
            EXPECT_STREQ(text, L"") << f.field;
        }
        wcscpy(text, marker);
        // Starts at a value other than the expected 0, so an index that was never written fails
        // the check. The show command and hot key below do the same.
        int iconIndex = -1;
        link->GetIconLocation(text, MAX_PATH, &iconIndex);
        EXPECT_STREQ(text, L"") << "icon";
        EXPECT_EQ(iconIndex, 0) << "icon index";
        int show = -1;
        EXPECT_TRUE(SUCCEEDED(link->GetShowCmd(&show)));
        EXPECT_EQ(show, SW_SHOWNORMAL);
        WORD hotKey = 0xFFFF;
        EXPECT_TRUE(SUCCEEDED(link->GetHotkey(&hotKey)));
        EXPECT_EQ(hotKey, 0);
    }
    ::CoUninitialize();
}

TEST(Shortcut, DesktopAndStartMenuFoldersComeFromTheShell) {
    const std::wstring desktop = GetDesktopFolder();
    ASSERT_FALSE(desktop.empty());
    EXPECT_EQ(DesktopLinkPath(), desktop + L"\\Kavro.lnk");
    // The desktop folder must exist already, whereas for the Start Menu only the path is compared,
    // as the kavro folder may not have been created.
    EXPECT_TRUE(DirectoryExists(desktop));

    std::wstring startMenu;
    ASSERT_TRUE(GetStartMenuFolder(startMenu));
    EXPECT_EQ(StartMenuKavroFolder(), startMenu + L"\\kavro");
}

// Carries the test's folder to FakeStartMenu, which has no other way to receive it. Set it before
// the call that creates the links.
std::wstring g_fakeStartMenu;
bool FakeStartMenu(std::wstring& folder) {
    folder = g_fakeStartMenu;
    return true;
}
// Stands for a failed lookup: it returns false and leaves the folder argument as it was.
bool NoStartMenu(std::wstring&) { return false; }

TEST(Shortcut, StartMenuFolderIsCreatedWithBothLinks) {
    CTempFolder folder(L"startmenu");
    g_fakeStartMenu = folder.Path() + L"\\Start Menu";  // missing: the tree is created
    {
        CScopedHooks<InstallTestHooks> hooks(g_installTestHooks);
        hooks->startMenuFolder = &FakeStartMenu;
        EXPECT_TRUE(CreateStartMenuShortcuts(L"D:\\Kavro\\kavro.exe", L"D:\\Kavro\\unins000.exe"));
    }

    EXPECT_EQ(L"D:\\Kavro\\kavro.exe", ResolveShortcut(g_fakeStartMenu + L"\\kavro\\Kavro.lnk"));
    EXPECT_EQ(L"D:\\Kavro\\unins000.exe", ResolveShortcut(g_fakeStartMenu + L"\\kavro\\卸载Kavro.lnk"));
}

TEST(Shortcut, NoStartMenuFolderMeansNoLinks) {
    RemoveInstalledShortcuts();
    CTempFolder folder(L"nostartmenu");
    // The Start Menu folder cannot be created under a file of that name.
    ASSERT_TRUE(WriteFileBytes(folder.Path() + L"\\file", "x"));
    const std::wstring blocked = folder.Path() + L"\\file\\Start Menu";
    CScopedHooks<InstallTestHooks> hooks(g_installTestHooks);
    hooks->startMenuFolder = &NoStartMenu;
    EXPECT_FALSE(CreateStartMenuShortcuts(L"D:\\kavro.exe", L"D:\\unins000.exe"));
    EXPECT_FALSE(DirectoryExists(StartMenuKavroFolder()));

    g_fakeStartMenu = blocked;
    hooks->startMenuFolder = &FakeStartMenu;
    EXPECT_FALSE(CreateStartMenuShortcuts(L"D:\\kavro.exe", L"D:\\unins000.exe"));
    EXPECT_FALSE(FileExists(blocked + L"\\kavro\\Kavro.lnk"));
    EXPECT_FALSE(DirectoryExists(blocked));
}

class UninstallEntry : public testing::Test {
protected:
    void SetUp() override { DeleteUninstallKey(); }
    void TearDown() override { DeleteUninstallKey(); }

    void ExpectText(const wchar_t* name, const std::wstring& text) {
        RegistryValue value;
        ASSERT_TRUE(ReadUninstallValue(name, value)) << testing::PrintToString(std::wstring(name));
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), value.type);
        // Sizes are in bytes of two-byte characters with the closing zero included: "kavro" has 5
        // characters and takes (5 + 1) * 2 = 12. The registry stores just the bytes it is given,
        // so the writer must count the zero itself.
        EXPECT_EQ((text.size() + 1) * 2, value.data.size());
        EXPECT_EQ(TextBytesWithZero(text), value.data);
    }

    void ExpectNumber(const wchar_t* name, DWORD number) {
        DWORD stored = 0;
        ASSERT_TRUE(ReadUninstallNumber(name, stored)) << testing::PrintToString(std::wstring(name));
        EXPECT_EQ(number, stored) << testing::PrintToString(std::wstring(name));
    }

    // The entry holds exactly the details, every one but those filled from the sources left
    // out, and nothing else.
    void ExpectDetailsWrittenExcept(std::initializer_list<EntrySource> leftOut) {
        DWORD written = 0;
        for (const EntryValue& value : kUninstallEntryValues) {
            if (value.part != EntryPart::Details) continue;
            const bool expected = std::find(leftOut.begin(), leftOut.end(), value.source) == leftOut.end();
            RegistryValue stored;
            EXPECT_EQ(expected, ReadUninstallValue(value.name, stored))
                << testing::PrintToString(std::wstring(value.name));
            if (expected) ++written;
        }
        EXPECT_EQ(written, CountUninstallValues());
    }
};

TEST_F(UninstallEntry, ValuesAreTextWithTheirTerminatingZero) {
    WriteUninstallEntry(L"E:\\产品", L"E:\\产品\\kavro.exe", L"C:\\Desktop\\Kavro.lnk");
    EXPECT_EQ(4u, CountUninstallValues());
    ExpectText(L"DisplayName", L"kavro");
    ExpectText(L"UninstallString", L"E:\\产品\\unins000.exe");
    ExpectText(L"DisplayIcon", L"E:\\产品\\kavro.exe");
    ExpectText(L"DisplayShortcut", L"C:\\Desktop\\Kavro.lnk");
}

// Windows runs an unquoted command line with a space as the program before the space
// ("D:\My.exe"): the uninstaller's path is quoted exactly when it holds one.
TEST_F(UninstallEntry, TheUninstallCommandIsQuotedWhenThePathHoldsASpace) {
    const struct {
        const wchar_t* folder;
        const wchar_t* command;
    } cases[] = {
        {L"D:\\My Apps\\kavro", L"\"D:\\My Apps\\kavro\\unins000.exe\""},
        {L"C:\\Program Files (x86)\\kavro", L"\"C:\\Program Files (x86)\\kavro\\unins000.exe\""},
        {L"D:\\Apps\\kavro", L"D:\\Apps\\kavro\\unins000.exe"},
        {L"E:\\产品", L"E:\\产品\\unins000.exe"},
    };
    for (const auto& c : cases) {
        const std::wstring folder = c.folder;
        // The key is not cleared between rows, so each write must also replace the command left by
        // the row before, whether quoted or not.
        WriteUninstallEntry(folder, folder + L"\\kavro.exe", L"");
        ExpectText(L"UninstallString", c.command);
        // The other values are paths, not command lines: never quoted.
        ExpectText(L"DisplayIcon", folder + L"\\kavro.exe");
    }
}

TEST_F(UninstallEntry, NoDesktopLinkNoDisplayShortcut) {
    // An empty link path means no desktop link. The value is then left out rather than stored
    // empty, which gives 3 values instead of 4.
    WriteUninstallEntry(L"E:\\p", L"E:\\p\\kavro.exe", L"");
    EXPECT_EQ(3u, CountUninstallValues());
    RegistryValue value;
    EXPECT_FALSE(ReadUninstallValue(L"DisplayShortcut", value));
    ExpectText(L"DisplayIcon", L"E:\\p\\kavro.exe");
}

// Every row of the entry's table, written with every input given, holds what its source says,
// with its type; a source this test does not know fails it, so that a new kind of value comes
// with its expectation.
TEST_F(UninstallEntry, EveryValueOfTheTableHoldsItsSource) {
    const std::wstring folder = L"E:\\产品 文件";
    WriteUninstallEntry(folder, folder + L"\\kavro.exe", L"C:\\Desktop\\Kavro.lnk");
    WriteUninstallDetails(folder, {L"3.14.1.0", L"Kavro 公司", 3, 14}, 5000, L"/SILENT");
    EXPECT_EQ(std::size(kUninstallEntryValues), CountUninstallValues());
    for (const EntryValue& value : kUninstallEntryValues) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(value.name)));
        std::wstring text;
        DWORD number = 0;
        switch (value.source) {
        case EntrySource::ProductName: text = L"kavro"; break;
        case EntrySource::UninstallCommand: text = L"\"E:\\产品 文件\\unins000.exe\""; break;
        case EntrySource::Program: text = L"E:\\产品 文件\\kavro.exe"; break;
        case EntrySource::DesktopLink: text = L"C:\\Desktop\\Kavro.lnk"; break;
        case EntrySource::ProductVersion: text = L"3.14.1.0"; break;
        case EntrySource::Publisher: text = L"Kavro 公司"; break;
        case EntrySource::Folder: text = folder; break;
        case EntrySource::QuietUninstallCommand: text = L"\"E:\\产品 文件\\unins000.exe\" /SILENT"; break;
        case EntrySource::EstimatedSize: number = 5; break;
        case EntrySource::One: number = 1; break;
        case EntrySource::VersionMajor: number = 3; break;
        case EntrySource::VersionMinor: number = 14; break;
        default: ADD_FAILURE() << "no expectation for this source"; continue;
        }
        if (value.type == REG_SZ) {
            EXPECT_TRUE(number == 0) << "a number source in a text value";
            ExpectText(value.name, text);
        } else {
            EXPECT_EQ(static_cast<DWORD>(REG_DWORD), value.type);
            EXPECT_TRUE(text.empty()) << "a text source in a number value";
            ExpectNumber(value.name, number);
        }
    }
}

TEST_F(UninstallEntry, NoVersionBlockNoVersionOrPublisher) {
    WriteUninstallDetails(L"E:\\p", {L"", L""}, 0, L"/SILENT");
    ExpectDetailsWrittenExcept({EntrySource::ProductVersion, EntrySource::Publisher, EntrySource::VersionMajor,
                                EntrySource::VersionMinor});
    ExpectNumber(L"EstimatedSize", 0);
}

struct QuietCase {
    const wchar_t* args;
    const wchar_t* command;  // null: no value
};

// The quiet command's arguments are the product's, given at build time; without any, no
// command is promised. Whatever the arguments, the uninstaller's path stays quoted.
TEST_F(UninstallEntry, TheQuietUninstallCommandCarriesTheBuildsArguments) {
    const QuietCase cases[] = {
        {L"/SILENT", L"\"D:\\My Apps\\unins000.exe\" /SILENT"},
        {L"/VERYSILENT /SUPPRESSMSGBOXES /NORESTART",
         L"\"D:\\My Apps\\unins000.exe\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART"},
        {L"--quiet --log=\"C:\\日志.txt\"", L"\"D:\\My Apps\\unins000.exe\" --quiet --log=\"C:\\日志.txt\""},
        {L"", nullptr},
    };
    for (const QuietCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.args)));
        DeleteUninstallKey();
        WriteUninstallDetails(L"D:\\My Apps", {L"1.0.1.0", L"Kavro", 1, 0}, 1, c.args);
        RegistryValue value;
        if (c.command) {
            ExpectText(L"QuietUninstallString", c.command);
        } else {
            EXPECT_FALSE(ReadUninstallValue(L"QuietUninstallString", value));
        }
        // The rest of the entry does not depend on it.
        if (c.command)
            ExpectDetailsWrittenExcept({});
        else
            ExpectDetailsWrittenExcept({EntrySource::QuietUninstallCommand});
    }
}

struct SizeCase {
    ULONGLONG bytes;
    DWORD kib;
};

TEST_F(UninstallEntry, EstimatedSizeIsKibRoundedUp) {
    // 1025 bytes need a second KiB, and 0xFFFFFFFF bytes round up to 4194304. The last row would
    // round to 2^32, one more than a DWORD holds, so the result must stay at 0xFFFFFFFF instead of
    // wrapping to 0.
    const SizeCase cases[] = {{0, 0},
                              {1, 1},
                              {1024, 1},
                              {1025, 2},
                              {0xFFFFFFFFull, 4194304},
                              {1024ull * 0xFFFFFFFFull, 0xFFFFFFFFu},
                              {1024ull * 0xFFFFFFFFull + 1, 0xFFFFFFFFu}};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        WriteUninstallDetails(L"E:\\p", {L"1.0.1.0", L"Kavro", 1, 0}, c.bytes, L"/SILENT");
        ExpectNumber(L"EstimatedSize", c.kib);
    }
}

// The entry lies in the branch of the software hive of the writing process's own kind: the
// shipped 32-bit installer writes below Wow6432Node on 64-bit Windows and leaves the 64-bit
// branch alone; the 64-bit build does the reverse.
TEST_F(UninstallEntry, EntryLiesInTheBranchOfTheProcessKind) {
    const bool is32 = sizeof(void*) == 4;
    WriteUninstallEntry(L"E:\\p", L"E:\\p\\kavro.exe", L"");
    EXPECT_EQ(is32, UninstallKeyExistsInView(KEY_WOW64_32KEY));
    EXPECT_EQ(!is32, UninstallKeyExistsInView(KEY_WOW64_64KEY));
    // Seen from the 64-bit branch, the 32-bit one is its Wow6432Node key.
    const std::wstring redirected =
        std::wstring(L"SOFTWARE\\Wow6432Node\\") + (kEntryKeyPath + wcslen(L"SOFTWARE\\"));
    CRegKey key;
    EXPECT_EQ(is32, ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, redirected.c_str(), 0, KEY_READ | KEY_WOW64_64KEY,
                                    key.Put()) == ERROR_SUCCESS)
        << "HKLM\\" << testing::PrintToString(redirected);
    // The installer's own reader (the earlier install's folder) finds it in its default view.
    std::wstring folder;
    EXPECT_TRUE(ReadRegValue(HKEY_LOCAL_MACHINE, kEntryKeyPath, L"UninstallString", REG_SZ, folder));
    EXPECT_EQ(folder, L"E:\\p\\unins000.exe");
    EXPECT_EQ(EarlierInstallFolder(), L"E:\\p");
}

// What the main window proposes from the entry: the recorded uninstaller's folder, from a
// quoted or a bare command line; nothing without an entry or without a folder in it.
TEST_F(UninstallEntry, TheEarlierInstallFolderIsTheRecordedUninstallersFolder) {
    EXPECT_EQ(EarlierInstallFolder(), L"") << "no entry";
    WriteUninstallEntry(L"D:\\My Apps\\kavro", L"D:\\My Apps\\kavro\\kavro.exe", L"");
    EXPECT_EQ(EarlierInstallFolder(), L"D:\\My Apps\\kavro");
    const struct {
        const wchar_t* recorded;
        const wchar_t* folder;
    } cases[] = {
        {L"D:/Games/kavro/unins000.exe", L"D:/Games/kavro"},
        {L"\"E:\\产品 文件\\unins000.exe\"", L"E:\\产品 文件"},
        {L"unins000.exe", L""},
        {L"", L""},
    };
    for (const auto& c : cases) {
        const std::wstring recorded = c.recorded;
        CRegKey key;
        ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEntryKeyPath, 0, KEY_SET_VALUE, key.Put()));
        ::RegSetValueExW(key.Get(), L"UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(recorded.c_str()),
                         static_cast<DWORD>((recorded.size() + 1) * sizeof(wchar_t)));
        EXPECT_EQ(EarlierInstallFolder(), c.folder) << testing::PrintToString(recorded);
    }
    DeleteUninstallKey();
    WriteUninstallDetails(L"E:\\p", {L"", L""}, 0, L"/SILENT");
    EXPECT_EQ(EarlierInstallFolder(), L"") << "an entry without UninstallString";
}

}  // namespace
