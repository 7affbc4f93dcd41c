// Shared pieces of the install tests: a hidden window that plays the main window, temporary
// folders, and read-back of what an install left behind (files, links, registry values).
#pragma once
#include "TestFiles.h"

#include <windows.h>

#include <string>
#include <vector>

#include "install/InstallHost.h"

// One message the install run posted to the test window.
struct PostedMessage {
    UINT message;
    long wParam;
    long lParam;
};

// A real hidden window standing in for the main window. While it exists it is g_pMainWnd.
class CTestHost : public IInstallHost {
public:
    CTestHost();
    ~CTestHost() override;
    CTestHost(const CTestHost&) = delete;
    CTestHost& operator=(const CTestHost&) = delete;

    HWND GetInstallWindow() override { return m_hWnd; }
    HINSTANCE GetInstallInstance() override;
    std::wstring GetInstallPath() override { return m_path; }
    bool IsDesktopOptionSelected() override { return m_bDesktop; }
    bool IsStartMenuOptionSelected() override { return m_bStartMenu; }
    bool IsInstallPathProposed() override { return m_bProposed; }

    // Runs InstallThreadProc on a thread of its own, waits for it to end and returns every
    // outcome message that reached the window's queue.
    std::vector<PostedMessage> RunInstall();

    std::wstring m_path;
    bool m_bDesktop = false;
    bool m_bStartMenu = false;
    bool m_bProposed = false;
    HINSTANCE m_hInstance = nullptr;
    int m_nInstanceReads = 0;

private:
    HWND m_hWnd;
};

// A module loaded for its resources only (a program built beside the tests).
class CResourceModule {
public:
    explicit CResourceModule(const std::wstring& fileName);
    ~CResourceModule();
    CResourceModule(const CResourceModule&) = delete;
    CResourceModule& operator=(const CResourceModule&) = delete;
    HINSTANCE Get() const { return m_hModule; }

private:
    HINSTANCE m_hModule;
};

std::wstring TestBinaryDir();  // the folder of the running test program, with no separator
bool DirectoryExists(const std::wstring& path);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);

// The target path a shell link points at, "" when the link cannot be read: ResolveShortcut
// from the link's item list (the shell's own way, every character kept), ReadShortcutPath
// from its stored path text (GetPath).
std::wstring ResolveShortcut(const std::wstring& linkPath);
std::wstring ReadShortcutPath(const std::wstring& linkPath);
std::wstring ReadShortcut(const std::wstring& linkPath, bool pathOnly);

// A registry value as stored: its type and its raw bytes.
struct RegistryValue {
    DWORD type;
    std::vector<BYTE> data;
};
bool ReadUninstallValue(const std::wstring& name, RegistryValue& value);
// True only for a REG_DWORD value of four bytes.
bool ReadUninstallNumber(const std::wstring& name, DWORD& number);
DWORD CountUninstallValues();  // (DWORD)-1 when the key is missing
bool UninstallKeyExists();
// Whether the entry is there in one registry view (KEY_WOW64_32KEY or KEY_WOW64_64KEY).
bool UninstallKeyExistsInView(REGSAM view);
void DeleteUninstallKey();  // from both views
// The bytes a REG_SZ value holds for text, its terminating zero included.
std::vector<BYTE> TextBytesWithZero(const std::wstring& text);

// A profile-file value, "<missing>" when the key is absent.
std::wstring ReadIniValue(const std::wstring& file, const wchar_t* section, const wchar_t* key);

// The log's records (UTF-16LE, byte-order mark dropped) as one wide text.
std::wstring ReadLogText(const std::wstring& path);

// Shortcuts and the Start Menu folder an install makes for the current user.
std::wstring DesktopLinkPath();       // "" when the desktop folder is not given
std::wstring StartMenuKavroFolder();  // "" when the Start Menu folder is not given
void RemoveInstalledShortcuts();
