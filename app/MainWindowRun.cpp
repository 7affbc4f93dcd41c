#include "app/MainWindowRun.h"

#include <memory>

#include "app/TeardownWatchdog.h"
#include "support/Handles.h"
#include "ui/MainWnd.h"
#include "ui/WindowTexts.h"

bool RunMainWindow(HINSTANCE hInstance, CComInitialization& com, CTeardownWatchdog& watchdog) {
    std::unique_ptr<CMainWnd> window(new CMainWnd(hInstance));
    window->Create(nullptr, kWindowTitle, WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                   0, 0, 0);
    window->CenterWindow();
    window->ShowModal();

    const bool abandoned = window->IsInstallRunning();
    // Armed while the worker still runs, so that nothing it holds can keep the watchdog from
    // starting (docs/worker-teardown.md).
    if (abandoned) watchdog.Arm(kAbandonedTeardownLimitMs, 0);
    // COM goes first, then the window object, which ends any worker still running.
    com.Uninitialize();
    window.reset();
    return abandoned;
}
