/*
 * Runs a countdown on a second thread that terminates the process unless an event stops it. Arm
 * stores the limit and exit code, starts the thread and waits for its ready signal; Disarm sets
 * the other event and joins. Neither event is ever reset and the thread handle is kept, so an
 * object can be armed once.
 */
#include "TeardownWatchdog.h"

CTeardownWatchdog::CTeardownWatchdog()
    : m_ready(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_disarm(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_dwTimeoutMs(0),
      m_uExitCode(0) {}

CTeardownWatchdog::~CTeardownWatchdog() { Disarm(); }

bool CTeardownWatchdog::Arm(DWORD timeoutMs, UINT exitCode) {
    if (m_thread || !m_ready || !m_disarm) return false;
    m_dwTimeoutMs = timeoutMs;
    m_uExitCode = exitCode;
    // A plain system thread: its routine touches neither the heap nor the run-time library.
    m_thread.Reset(::CreateThread(nullptr, 0, &CTeardownWatchdog::Watch, this, 0, nullptr));
    if (!m_thread) return false;
    // The thread handle is waited on too, so a thread that ends without signalling cannot hang
    // Arm.
    const HANDLE waits[2] = {m_ready.Get(), m_thread.Get()};
    ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    return true;
}

void CTeardownWatchdog::Disarm() {
    if (!m_thread) return;
    ::SetEvent(m_disarm.Get());
    ::WaitForSingleObject(m_thread.Get(), INFINITE);
}

DWORD WINAPI CTeardownWatchdog::Watch(void* self) noexcept {
    CTeardownWatchdog* watchdog = static_cast<CTeardownWatchdog*>(self);
    // Copied before ready is signalled; afterwards the thread reads no member.
    const HANDLE disarm = watchdog->m_disarm.Get();
    const DWORD timeout = watchdog->m_dwTimeoutMs;
    const UINT exitCode = watchdog->m_uExitCode;
    ::SetEvent(watchdog->m_ready.Get());
    if (::WaitForSingleObject(disarm, timeout) == WAIT_TIMEOUT) EndProcessImmediately(exitCode);
    return 0;
}

void EndProcessImmediately(UINT exitCode) {
    ::TerminateProcess(::GetCurrentProcess(), exitCode);
    // TerminateProcess on the own process does not return; should it fail, leave regardless.
    ::ExitProcess(exitCode);
}
