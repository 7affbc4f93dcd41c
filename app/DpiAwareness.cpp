#include "DpiAwareness.h"

#include <windows.h>

#include "toolkit/base/SystemLibrary.h"

namespace {
// The system's values, not in the headers of every SDK that builds this.
const HANDLE kContextPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
const int kProcessPerMonitorDpiAware = 2;

FARPROC User32Proc(const char* name) {
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    return user32 ? ::GetProcAddress(user32, name) : nullptr;
}

// The level the system holds for the process, where it can say (Windows 10 1607 and later):
// a refused call may still have changed it (Wine 8 refuses the version-2 context, yet leaves
// the process per-monitor aware). False where it cannot.
bool QueryDpiAwareness(EDpiAwareness& level) {
    typedef HANDLE(WINAPI * GetContextFn)();
    typedef int(WINAPI * AwarenessFn)(HANDLE);
    typedef BOOL(WINAPI * EqualFn)(HANDLE, HANDLE);
    auto getContext = reinterpret_cast<GetContextFn>(reinterpret_cast<void*>(User32Proc("GetThreadDpiAwarenessContext")));
    auto awareness = reinterpret_cast<AwarenessFn>(reinterpret_cast<void*>(User32Proc("GetAwarenessFromDpiAwarenessContext")));
    auto equal = reinterpret_cast<EqualFn>(reinterpret_cast<void*>(User32Proc("AreDpiAwarenessContextsEqual")));
    if (!getContext || !awareness) return false;
    const HANDLE context = getContext();
    switch (awareness(context)) {
    case 0:
        level = EDpiAwareness::Unaware;
        return true;
    case 1:
        level = EDpiAwareness::System;
        return true;
    case 2:
        level = equal && equal(context, kContextPerMonitorAwareV2) ? EDpiAwareness::PerMonitorV2 : EDpiAwareness::PerMonitor;
        return true;
    default:
        return false;
    }
}

EDpiAwareness Declared(EDpiAwareness requested) {
    EDpiAwareness held;
    return QueryDpiAwareness(held) ? held : requested;
}

}  // namespace

EDpiAwareness DeclareDpiAwareness() {

    // Windows 10 1703 and later.
    typedef BOOL(WINAPI * SetContextFn)(HANDLE);
    if (auto setContext = reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(User32Proc("SetProcessDpiAwarenessContext"))))
        if (setContext(kContextPerMonitorAwareV2)) return Declared(EDpiAwareness::PerMonitorV2);

    // Windows 8.1 and later; the library is taken from the system folder only.
    typedef HRESULT(WINAPI * SetAwarenessFn)(int);
    if (auto setAwareness = GetSystemProc<SetAwarenessFn>(L"shcore.dll", "SetProcessDpiAwareness"))
        if (SUCCEEDED(setAwareness(kProcessPerMonitorDpiAware))) return Declared(EDpiAwareness::PerMonitor);

    // Windows Vista and later.
    typedef BOOL(WINAPI * SetAwareFn)();
    if (auto setAware = reinterpret_cast<SetAwareFn>(reinterpret_cast<void*>(User32Proc("SetProcessDPIAware"))))
        if (setAware()) return Declared(EDpiAwareness::System);
    return Declared(EDpiAwareness::Unaware);
}
