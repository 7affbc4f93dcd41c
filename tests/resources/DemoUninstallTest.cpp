// The demo payload's unins000.exe, run for real: the test unpacks the embedded payload into a
// fresh install folder, lays out what the installer adds (settings file, shortcuts, uninstall
// entry) plus things of the user's, runs "unins000.exe /SILENT" and looks at what is left.
#include "InstallStateFixture.h"
#include "Uninstaller.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST_F(DemoUninstall, RemovesWhatTheInstallPutInPlaceAndKeepsTheUsersFiles) {
    Register();
    // The user's own things next to the product's.
    WriteTextFile(Path(L"notes.txt"), "mine");
    WriteTextFile(Path(L"drivers\\32bit\\mine.sys"), "mine");
    const std::wstring otherLink = m_menu + L"\\Other.lnk";
    MakeShortcut(L"C:\\windows\\notepad.exe", otherLink);
    const std::wstring desktopOther = m_desktop + L"\\KavroNotes.lnk";
    MakeShortcut(Path(L"notes.txt"), desktopOther);
    SetEntryValue(L"Comments", L"someone else's value");

    EXPECT_EQ(0u, RunUninstaller());

    for (const std::wstring& entry : m_payload) {
        if (entry == L"unins000.exe" || entry == L"drivers" || entry == L"drivers\\32bit") continue;
        EXPECT_FALSE(FileExists(Path(entry))) << Narrow(entry);
    }
    ExpectSelfRemoved();
    EXPECT_FALSE(FileExists(Path(kSettingsFileName)));
    EXPECT_FALSE(FileExists(m_desktop + L"\\" + kProductLinkName));
    EXPECT_FALSE(FileExists(m_menu + L"\\" + kProductLinkName));
    EXPECT_FALSE(FileExists(m_menu + L"\\" + kUninstallLinkName));
    for (const EntryValue& value : kUninstallEntryValues) {
        EXPECT_FALSE(EntryValueExists(value.name)) << Narrow(value.name);
    }

    // Kept: the user's files, the folders holding them, the other shortcuts and value.
    EXPECT_TRUE(FileExists(Path(L"notes.txt")));
    EXPECT_TRUE(FileExists(Path(L"drivers\\32bit\\mine.sys")));
    EXPECT_TRUE(FileExists(Path(L"drivers\\32bit")));
    EXPECT_TRUE(FileExists(Path(L"drivers")));
    EXPECT_TRUE(FileExists(otherLink));
    EXPECT_TRUE(FileExists(desktopOther));
    EXPECT_TRUE(EntryValueExists(L"Comments"));
    DeleteFileW(desktopOther.c_str());
}

TEST_F(DemoUninstall, CleanInstallLeavesNothingBehind) {
    Register();
    EXPECT_EQ(0u, RunUninstaller());
    for (const std::wstring& entry : m_payload) {
        if (entry != L"unins000.exe") {
            EXPECT_FALSE(FileExists(Path(entry))) << Narrow(entry);
        }
    }
    ExpectSelfRemoved();
    EXPECT_FALSE(FileExists(m_menu)) << "the emptied Start Menu folder";
    EXPECT_FALSE(EntryKeyExists());
    EXPECT_FALSE(FileExists(m_desktop + L"\\" + kProductLinkName));
    // The install folder goes with its last file.
    if (FileExists(Path(L"unins000.exe"))) {
        EXPECT_TRUE(PendingRemoval(m_folder));
    } else {
        EXPECT_FALSE(FileExists(m_folder));
    }
    EXPECT_TRUE(FileExists(m_root)) << "the folder above the install folder is not the product's";
}

// The entry names this uninstaller quoted (a folder with a space) or bare (earlier installs):
// it is this install's either way and goes with it.
TEST_F(DemoUninstall, RemovesItsEntryQuotedOrBare) {
    for (const bool quoted : {true, false}) {
        if (!quoted) {
            ClearInstallState();
            UnpackPayload();
        }
        Register();
        const std::wstring self = Path(L"unins000.exe");
        SetEntryValue(L"UninstallString", quoted ? L"\"" + self + L"\"" : self);
        EXPECT_EQ(0u, RunUninstaller()) << (quoted ? "quoted" : "bare");
        EXPECT_FALSE(EntryKeyExists()) << (quoted ? "quoted" : "bare");
        EXPECT_FALSE(FileExists(Path(kProductExeName))) << (quoted ? "quoted" : "bare");
    }
}

TEST_F(DemoUninstall, KeepsRegistrationsThatBelongToAnotherInstall) {
    // Another install in another folder owns the entry and the shortcuts of the same names.
    const std::wstring other = L"D:\\elsewhere\\kavro";
    ASSERT_TRUE(CreateDirectoryW(m_menu.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    MakeShortcut(other + L"\\kavro.exe", m_desktop + L"\\" + kProductLinkName);
    MakeShortcut(other + L"\\kavro.exe", m_menu + L"\\" + kProductLinkName);
    MakeShortcut(other + L"\\unins000.exe", m_menu + L"\\" + kUninstallLinkName);
    SetEntryValue(L"DisplayName", L"kavro");
    SetEntryValue(L"UninstallString", other + L"\\unins000.exe");
    SetEntryValue(L"DisplayIcon", other + L"\\kavro.exe");
    WriteTextFile(Path(kSettingsFileName), "[config]\r\nagent=1\r\nchannel=1\r\n");

    EXPECT_EQ(0u, RunUninstaller());

    EXPECT_FALSE(FileExists(Path(kProductExeName)));
    EXPECT_FALSE(FileExists(Path(kSettingsFileName)));
    EXPECT_TRUE(FileExists(m_desktop + L"\\" + kProductLinkName));
    EXPECT_TRUE(FileExists(m_menu + L"\\" + kProductLinkName));
    EXPECT_TRUE(FileExists(m_menu + L"\\" + kUninstallLinkName));
    for (const wchar_t* value : {L"DisplayName", L"UninstallString", L"DisplayIcon"}) {
        EXPECT_TRUE(EntryValueExists(value)) << Narrow(value);
    }
}

TEST_F(DemoUninstall, ListEntriesOutsideTheFolderAreIgnored) {
    Register();
    const std::wstring outside = m_root + L"\\outside.txt";
    const std::wstring absolute = m_root + L"\\absolute.txt";
    WriteTextFile(outside, "not the product's");
    WriteTextFile(absolute, "not the product's");
    std::string extra = "..\\outside.txt\r\ndrivers/../../outside.txt\r\n" + Narrow(absolute) + "\r\n../\r\n";
    AppendTextFile(Path(L"unins000.dat"), extra.c_str());

    EXPECT_EQ(0u, RunUninstaller());

    EXPECT_FALSE(FileExists(Path(kProductExeName)));
    EXPECT_TRUE(FileExists(outside));
    EXPECT_TRUE(FileExists(absolute));
    EXPECT_TRUE(FileExists(m_root));
}

TEST_F(DemoUninstall, WithoutItsListNothingIsRemoved) {
    Register();
    ASSERT_TRUE(DeleteFileW(Path(L"unins000.dat").c_str()));

    EXPECT_EQ(4u, RunUninstaller());

    for (const std::wstring& entry : m_payload) {
        if (entry != L"unins000.dat") {
            EXPECT_TRUE(FileExists(Path(entry))) << Narrow(entry);
        }
    }
    EXPECT_TRUE(FileExists(Path(kSettingsFileName)));
    EXPECT_TRUE(FileExists(m_desktop + L"\\" + kProductLinkName));
    EXPECT_TRUE(FileExists(m_menu + L"\\" + kUninstallLinkName));
    EXPECT_TRUE(EntryValueExists(L"UninstallString"));
}

}  // namespace
