#include "TeardownWatchdog.h"

CTeardownWatchdog::CTeardownWatchdog()
    : m_hReady(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_hDisarm(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_hThread(nullptr),
      m_dwTimeoutMs(0),
      m_uExitCode(0) {}

CTeardownWatchdog::~CTeardownWatchdog() {
    Disarm();
    if (m_hThread) ::CloseHandle(m_hThread);
    if (m_hDisarm) ::CloseHandle(m_hDisarm);
    if (m_hReady) ::CloseHandle(m_hReady);
}

bool CTeardownWatchdog::Arm(DWORD timeoutMs, UINT exitCode) {
    if (m_hThread || !m_hReady || !m_hDisarm) return false;
    m_dwTimeoutMs = timeoutMs;
    m_uExitCode = exitCode;
    // A plain system thread: its routine touches neither the heap nor the run-time library.
    m_hThread = ::CreateThread(nullptr, 0, &CTeardownWatchdog::Watch, this, 0, nullptr);
    if (!m_hThread) return false;
    const HANDLE waits[2] = {m_hReady, m_hThread};
    ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    return true;
}

void CTeardownWatchdog::Disarm() {
    if (!m_hThread) return;
    ::SetEvent(m_hDisarm);
    ::WaitForSingleObject(m_hThread, INFINITE);
}

DWORD WINAPI CTeardownWatchdog::Watch(void* self) {
    CTeardownWatchdog* watchdog = static_cast<CTeardownWatchdog*>(self);
    const HANDLE disarm = watchdog->m_hDisarm;
    const DWORD timeout = watchdog->m_dwTimeoutMs;
    const UINT exitCode = watchdog->m_uExitCode;
    ::SetEvent(watchdog->m_hReady);
    if (::WaitForSingleObject(disarm, timeout) == WAIT_TIMEOUT) EndProcessImmediately(exitCode);
    return 0;
}

void EndProcessImmediately(UINT exitCode) {
    ::TerminateProcess(::GetCurrentProcess(), exitCode);
    // TerminateProcess on the own process does not return; should it fail, leave regardless.
    ::ExitProcess(exitCode);
}
