#pragma once
#include <windows.h>
#include "support/ThreadManager.h"
#include <vector>

// The timers this program asks of the system, as the system is asked: while an instance lives,
// user32's SetTimer and KillTimer are reached through recorders put into the program's import
// table, which pass each call on. A test reads the interval a window asked for from here instead
// of timing the ticks, which a busy machine stretches. One instance at a time.
class CSystemTimerLog {
public:
    struct Call {
        bool set;  // SetTimer; false: KillTimer
        HWND hWnd;
        UINT_PTR id;
        UINT elapse;  // SetTimer's interval in ms
    };

    CSystemTimerLog();
    ~CSystemTimerLog();
    CSystemTimerLog(const CSystemTimerLog&) = delete;
    CSystemTimerLog& operator=(const CSystemTimerLog&) = delete;

    // Both imports were found and replaced.
    bool Installed() const { return m_installed; }
    // Every call so far, in order; the calls on one window alone.
    std::vector<Call> Calls() const;
    std::vector<Call> CallsOn(HWND hWnd) const;

private:
    static UINT_PTR WINAPI RecordSetTimer(HWND hWnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
    static BOOL WINAPI RecordKillTimer(HWND hWnd, UINT_PTR id);
    void Add(const Call& call);

    mutable CSectionLock m_lock;
    std::vector<Call> m_calls;
    bool m_installed = false;
};
