// Background threads run on behalf of a window, tracked so that the owner can end every one
// of them when it goes away.
#pragma once

#include <windows.h>

#include <map>

// A routine run on a managed thread.
typedef void (*ThreadRoutine)(void*);

// Owns one critical section.
class CSectionLock {
public:
    CSectionLock() { InitializeCriticalSection(&m_cs); }
    ~CSectionLock() { DeleteCriticalSection(&m_cs); }
    CSectionLock(const CSectionLock&) = delete;
    CSectionLock& operator=(const CSectionLock&) = delete;

    void Lock() { EnterCriticalSection(&m_cs); }
    void Unlock() { LeaveCriticalSection(&m_cs); }

private:
    CRITICAL_SECTION m_cs;
};

// Holds a CSectionLock (which may be null) for the lifetime of the guard.
class CSectionGuard {
public:
    explicit CSectionGuard(CSectionLock* lock) : m_pLock(lock) {
        if (m_pLock) m_pLock->Lock();
    }
    ~CSectionGuard() {
        if (m_pLock) m_pLock->Unlock();
    }
    CSectionGuard(const CSectionGuard&) = delete;
    CSectionGuard& operator=(const CSectionGuard&) = delete;

private:
    CSectionLock* m_pLock;
};

struct ThreadManagerProbe;

class CWindowMultiThreadManager {
public:
    CWindowMultiThreadManager();
    // Neither stops nor closes any thread: the owner calls TerminateAllThreads first.
    virtual ~CWindowMultiThreadManager();

    CWindowMultiThreadManager(const CWindowMultiThreadManager&) = delete;
    CWindowMultiThreadManager& operator=(const CWindowMultiThreadManager&) = delete;

    // Runs routine(param) on a new thread; returns its id, 0 when no thread could be made.
    DWORD StartThread(ThreadRoutine routine, void* param);

    // Ends every recorded thread at once and closes its handle. When it returns, none of
    // them runs any more.
    //
    // Once a running thread has been ended, this call and the destructor touch the heap no more
    // (the tables' memory is left to the end of the process), and EndedRunningThreads() tells
    // the owner to end the process without further clean-up: the ended thread may have left a
    // lock of the process taken (docs/worker-teardown.md).
    void TerminateAllThreads();

    // True once TerminateAllThreads has ended a thread that was still running.
    bool EndedRunningThreads() const { return m_pAbandoned != nullptr; }

    // Forgets one thread (its handle closed, its entries erased); with terminate it is first
    // ended forcibly, which carries the lock hazard described below (the installer only calls
    // it without terminate, from the thread itself).
    void RemoveThread(DWORD& id, bool terminate);

private:
    friend struct ThreadManagerProbe;

    ThreadRoutine GetThreadRoutine(DWORD& id);
    void* GetThreadParam(DWORD& id);
    // Runs the routine; whatever it throws is logged here, and the thread then ends as usual.
    static unsigned __stdcall ThreadEntry(void* self) noexcept;

    // Every close of a thread handle goes through here; a diagnostic probe may replace it.
    static BOOL(WINAPI* s_pfnCloseHandle)(HANDLE);

    // Tables whose memory is abandoned after a forced stop (see TerminateAllThreads).
    struct AbandonedTables;
    AbandonedTables* m_pAbandoned = nullptr;

    mutable CSectionLock m_csHandle;
    std::map<DWORD, HANDLE> m_mapHandle;
    mutable CSectionLock m_csRoutine;
    std::map<DWORD, ThreadRoutine> m_mapRoutine;
    mutable CSectionLock m_csParam;
    std::map<DWORD, void*> m_mapParam;
};
