#include "DpiAwareness.h"

#include <windows.h>

#include "toolkit/SystemLibrary.h"

namespace {
// The system's values, not in the headers of every SDK that builds this.
const HANDLE kContextPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
const int kProcessPerMonitorDpiAware = 2;
}  // namespace

EDpiAwareness DeclareDpiAwareness() {
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    auto user32Proc = [user32](const char* name) -> FARPROC { return user32 ? ::GetProcAddress(user32, name) : nullptr; };

    // Windows 10 1703 and later.
    typedef BOOL(WINAPI * SetContextFn)(HANDLE);
    if (auto setContext = reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(user32Proc("SetProcessDpiAwarenessContext"))))
        if (setContext(kContextPerMonitorAwareV2)) return EDpiAwareness::PerMonitorV2;

    // Windows 8.1 and later; the library is taken from the system folder only.
    typedef HRESULT(WINAPI * SetAwarenessFn)(int);
    if (auto setAwareness = GetSystemProc<SetAwarenessFn>(L"shcore.dll", "SetProcessDpiAwareness"))
        if (SUCCEEDED(setAwareness(kProcessPerMonitorDpiAware))) return EDpiAwareness::PerMonitor;

    // Windows Vista and later.
    typedef BOOL(WINAPI * SetAwareFn)();
    if (auto setAware = reinterpret_cast<SetAwareFn>(reinterpret_cast<void*>(user32Proc("SetProcessDPIAware"))))
        if (setAware()) return EDpiAwareness::System;
    return EDpiAwareness::Unaware;
}
