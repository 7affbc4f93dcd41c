// What the install worker needs from the window that started it. The main window implements
// this interface and publishes itself through g_pMainWnd while it exists; the worker reads
// these values once, at the start of a run, without a lock.
#pragma once

#include <windows.h>

#include <string>

struct IInstallHost {
    virtual ~IInstallHost() {}

    // The window that receives the outcome message (WM_INSTALL_DONE / WM_INSTALL_FAILED).
    virtual HWND GetInstallWindow() = 0;
    // The module whose resources hold the payload archive ("ZIPINSTALL" 109).
    virtual HINSTANCE GetInstallInstance() = 0;
    // The install folder exactly as the user typed or chose it (no trimming).
    virtual std::wstring GetInstallPath() = 0;
    // Whether the desktop shortcut option is selected.
    virtual bool IsDesktopOptionSelected() = 0;
    // Whether the Start Menu shortcut option is selected.
    virtual bool IsStartMenuOptionSelected() = 0;
    // Whether the install folder is the one the installer proposed, untouched by the user. Such
    // a folder (the system drive's "\kavro", an earlier install's) may have been made
    // beforehand by someone else, as a link to elsewhere: it is used only as a plain folder.
    // A folder the user typed or picked may be a link; the user chose where it leads.
    virtual bool IsInstallPathProposed() { return false; }
};

// The one main window while it exists, null otherwise. Set by the window's constructor and
// cleared by its destructor after its worker threads have been ended.
extern IInstallHost* g_pMainWnd;
