#include "app/MainWindowRun.h"

#include <objbase.h>

#include <memory>

#include "app/TeardownWatchdog.h"
#include "ui/MainWnd.h"
#include "ui/WindowLayouts.h"
#include "ui/WindowTexts.h"

bool RunMainWindow(HINSTANCE hInstance, CTeardownWatchdog& watchdog) {
    // A skin whose windows cannot be built would leave a process that shows nothing, never
    // ends and keeps every later start handing over to it; a box that cannot be built would
    // leave a question unasked. Either way the installer cannot be used: it ends here.
    if (!CanBuildInstallerLayouts()) {
        ::CoUninitialize();
        return false;
    }
    std::unique_ptr<CMainWnd> window(new CMainWnd(hInstance));
    window->Create(nullptr, kWindowTitle, WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                   0, 0, 0);
    window->CenterWindow();
    window->ShowModal();

    // Also once the outcome has arrived: the worker still frees memory after posting it, and
    // ending it there can leave the heap locked for good. Armed while the worker still runs, so
    // that nothing it holds can keep the watchdog from starting (docs/worker-teardown.md).
    const bool abandoned = window->MayHaveRunningWorker();
    if (abandoned) watchdog.Arm(kAbandonedTeardownLimitMs, 0);
    ::CoUninitialize();
    window.reset();
    return abandoned;
}
