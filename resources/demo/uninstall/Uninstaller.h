// The demo product's uninstaller: removes what the installer put in place for the install
// folder it lives in, and nothing else.
//  - the payload entries listed in unins000.dat (files, then folders that are empty then);
//  - channel.ini in the install folder;
//  - the desktop shortcut and the Start Menu shortcuts, only when they point into the
//    install folder; the Start Menu folder "kavro" when it is empty then;
//  - the uninstall entry, only when its UninstallString names this uninstaller;
//  - itself and the install folder when empty: a running program cannot delete its own file,
//    so it is handed to the system to delete at the next restart.
#pragma once

#include <string>
#include <vector>

// The names it removes are the installer's own.
#include "install/ProductNames.h"

struct UninstallResult {
    bool listRead = false;               // unins000.dat found and read; nothing is removed otherwise
    int removed = 0;                     // files, folders, shortcuts and values removed
    bool selfDeleted = false;            // the uninstaller's own file is gone already
    bool selfScheduled = false;          // ... or will go at the next restart
    std::vector<std::wstring> failures;  // what should have gone and could not
};

// Full path without "." / ".." steps, "\" separators and no trailing separator.
std::wstring NormalisePath(const std::wstring& path);

// True when path lies inside folder (both normalised, compared without case).
bool IsInsideFolder(const std::wstring& path, const std::wstring& folder);

// The target path of a shell link file, or the empty text when it cannot be read.
std::wstring ReadShortcutTarget(const std::wstring& linkPath);

class CUninstaller {
public:
    // selfPath: the uninstaller's own file; its folder is the install folder.
    explicit CUninstaller(const std::wstring& selfPath);

    const std::wstring& InstallFolder() const { return m_strFolder; }

    // True when the product's main program of this install folder is running.
    bool IsProductRunning() const;

    // Removes everything listed above. COM must be initialised on the calling thread.
    UninstallResult Run();

private:
    void RemovePayload(const std::vector<struct UninstallEntry>& entries, UninstallResult& result);
    void RemoveShortcut(const std::wstring& linkPath, UninstallResult& result);
    void RemoveShortcuts(const std::wstring& recordedDesktopLink, UninstallResult& result);
    bool ReadOwnUninstallEntry(std::wstring& desktopLink) const;
    void RemoveUninstallEntry(UninstallResult& result);
    void RemoveSelfAndFolder(UninstallResult& result);

    std::wstring m_strSelf;
    std::wstring m_strFolder;
};
