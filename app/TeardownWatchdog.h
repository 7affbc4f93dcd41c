// The teardown after an abandoned install: a watchdog thread ends the process with exit code 0
// should the teardown stall on a lock that the ended worker left taken. How it works together
// with the thread manager, the worker and the entry point: docs/worker-teardown.md.
#pragma once

#include <windows.h>

#include "support/Handles.h"

class CTeardownWatchdog {
public:
    CTeardownWatchdog();
    ~CTeardownWatchdog();

    CTeardownWatchdog(const CTeardownWatchdog&) = delete;
    CTeardownWatchdog& operator=(const CTeardownWatchdog&) = delete;

    // Starts the watchdog: after timeoutMs it ends the process with exitCode unless Disarm
    // came first. Returns once the watchdog thread runs its own code, so that a lock held by a
    // thread ended later cannot keep it from starting. False when no thread could be made.
    bool Arm(DWORD timeoutMs, UINT exitCode);
    // Lets the process live on (tests); the thread ends.
    void Disarm();

private:
    // Calls the system only, so nothing can be thrown from it.
    static DWORD WINAPI Watch(void* self) noexcept;

    CKernelHandle m_ready;
    CKernelHandle m_disarm;
    CKernelHandle m_thread;  // declared last: closed first, once Disarm has waited for it
    DWORD m_dwTimeoutMs;
    UINT m_uExitCode;
};

// Ends the current process at once with exitCode, without running any exit code of the run-time
// library or the DLLs (which could wait on a lock of an ended thread).
[[noreturn]] void EndProcessImmediately(UINT exitCode);
