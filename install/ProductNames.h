// The product's fixed names. Each stands here once: the installer writes them, the hand-over
// and the earlier-install lookup find things by them, and the demo uninstaller removes what
// they name, so a copy that drifted would break one side silently. Tests keep their own
// literals on purpose, as an independent check of these.
#pragma once

// The uninstall entry under HKEY_LOCAL_MACHINE (the process's default registry view).
constexpr wchar_t kUninstallKeyPath[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kavro加速器";
// The "DisplayName" of that entry.
constexpr wchar_t kUninstallDisplayName[] = L"kavro";

// Files of the payload that the installer and the uninstaller name.
constexpr wchar_t kProductExeName[] = L"kavro.exe";
constexpr wchar_t kUninstallerExeName[] = L"unins000.exe";
constexpr wchar_t kUninstallListName[] = L"unins000.dat";

// The settings file in the install folder, its section and keys.
constexpr wchar_t kSettingsFileName[] = L"channel.ini";
constexpr wchar_t kSettingsSection[] = L"config";
constexpr wchar_t kSettingsAgentKey[] = L"agent";
constexpr wchar_t kSettingsChannelKey[] = L"channel";

// Shortcuts: the desktop link, and the Start Menu folder with its two links.
constexpr wchar_t kProductLinkName[] = L"Kavro.lnk";
constexpr wchar_t kStartMenuFolderName[] = L"kavro";
constexpr wchar_t kUninstallLinkName[] = L"卸载Kavro.lnk";

// The main window's class and title: a second start finds the running copy by both.
constexpr wchar_t kMainWindowClass[] = L"CMainWnd";
constexpr wchar_t kMainWindowTitle[] = L"安装向导-Kavro加速器";

// The single-instance semaphore (8-bit: it is opened with the ANSI call).
constexpr char kSingleInstanceName[] = "Global\\_ONCE_RUN_kavrojiasu_install_";
