// An install state of the demo payload, laid out by hand for the uninstaller tests: the
// embedded payload unpacked into a fresh folder, and on request what the installer adds
// (settings file, shortcuts, uninstall entry).
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "TestFiles.h"
#include "install/UninstallEntry.h"

std::string Narrow(const std::wstring& w);
void WriteTextFile(const std::wstring& path, const char* text);
void AppendTextFile(const std::wstring& path, const char* text);
void MakeShortcut(const std::wstring& target, const std::wstring& linkPath);
void SetEntryValue(const wchar_t* name, const std::wstring& data);
bool EntryKeyExists();
bool EntryValueExists(const wchar_t* name);
size_t EntryValueCount();  // 0 when the entry is missing
bool PendingRemoval(const std::wstring& path);

// The ownership of the install state: SetUp unpacks, TearDown removes everything again.
class DemoUninstall : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // What the installer leaves behind in other places than the payload, from earlier runs too.
    void ClearInstallState();
    void UnpackPayload();
    // What the installer writes for this folder: settings file, shortcuts, uninstall entry.
    void Register();
    std::wstring Path(const std::wstring& relative) const { return m_folder + L"\\" + relative; }
    // Runs "unins000.exe /SILENT" and returns its exit code.
    DWORD RunUninstaller();
    // The uninstaller's own file is gone, or handed to the system to remove at restart.
    void ExpectSelfRemoved();

    std::wstring m_root, m_folder, m_desktop, m_menu;
    std::vector<std::wstring> m_payload;  // relative names, backslash separators
};
