// The installer's entry point: start-up, the single-instance hand-over, the main window's run
// and the teardown. The exit code is 0 on every path.
#include <windows.h>

#include "SkinConfig.h"
#include "app/DllSearch.h"
#include "app/DpiAwareness.h"
#include "app/HandOver.h"
#include "app/MainWindowRun.h"
#include "app/SingleInstanceGuard.h"
#include "app/SkinArchive.h"
#include "app/TeardownWatchdog.h"
#include "install/ProductNames.h"
#include "support/Handles.h"
#include "support/LogFile.h"
#include "support/ModuleDirectory.h"
#include "toolkit/Toolkit.h"

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, LPWSTR /*lpCmdLine*/,
                    int /*nCmdShow*/) {
    // Before anything can load a library: no DLL from the installer's folder or the current
    // directory.
    RestrictDllSearchToSystemFolder();
    // Before any window exists: the windows are then drawn for the display's scale, sharp,
    // instead of stretched by the system.
    DeclareDpiAwareness();

    g_strModuleDir = GetModuleDirectory(nullptr);
    g_LogFile.SetLogFile(g_strModuleDir + L"\\log.txt", 1024);

    // Left by the main window's run before the window object goes, or here on the early exits.
    CComInitialization com;
    if (!com.Succeeded()) return 0;

    CPaintManagerUI::SetInstance(hInstance);
    if (!LoadSkinArchive(SKIN_PASSWORD_TEXT)) return 0;

    CSingleInstanceGuard guard(kSingleInstanceName);
    if (guard.AlreadyExists()) {
        if (HWND running = FindRunningInstallerWindow()) {
            BringInstallerWindowToFront(running);
            guard.Close();
            com.Uninitialize();
            return 0;
        }
    }

    CTeardownWatchdog watchdog;
    const bool abandoned = RunMainWindow(hInstance, com, watchdog);
    guard.Close();
    // After an abandoned install the normal exit sequence could wait on a lock of the ended
    // worker (docs/worker-teardown.md).
    if (abandoned) EndProcessImmediately(0);
    return 0;
}
