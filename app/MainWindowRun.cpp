#include "app/MainWindowRun.h"

#include <memory>

#include "app/TeardownWatchdog.h"
#include "support/Handles.h"
#include "ui/MainWnd.h"
#include "ui/WindowLayouts.h"
#include "ui/WindowTexts.h"

bool RunMainWindow(HINSTANCE hInstance, CComInitialization& com, CTeardownWatchdog& watchdog) {
    // A box that cannot be built would leave a question unasked: the installer cannot be used
    // and ends here, before any window. A main layout that cannot be built makes the window's
    // creation fail before it is shown (the window checks it while it is created, so the
    // layout is built once), and the run ends the same way.
    std::unique_ptr<CMainWnd> window(new CMainWnd(hInstance));
    if (!CanBuildMessageBoxLayouts() ||
        !window->Create(nullptr, kWindowTitle, WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0, 0)) {
        com.Uninitialize();
        return false;
    }
    window->CenterWindow();
    window->ShowModal();

    // Also once the outcome has arrived: the worker still frees memory after posting it, and
    // ending it there can leave the heap locked for good. Armed while the worker still runs, so
    // that nothing it holds can keep the watchdog from starting (docs/worker-teardown.md).
    const bool abandoned = window->MayHaveRunningWorker();
    if (abandoned) watchdog.Arm(kAbandonedTeardownLimitMs, 0);
    // COM goes first, then the window object, which ends any worker still running.
    com.Uninitialize();
    window.reset();
    return abandoned;
}
