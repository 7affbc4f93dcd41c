#include "ThreadManager.h"

#include <process.h>

#include <new>

#include "LogFile.h"

BOOL(WINAPI* CWindowMultiThreadManager::s_pfnCloseHandle)(HANDLE) = &::CloseHandle;

namespace {

// TerminateThread only asks for the end; the thread stops shortly after. The owner is told
// that none of its threads runs any more once TerminateAllThreads returns, so it waits that
// short moment, bounded in case the system never reports it.
const DWORD kTerminationWaitMs = 5000;

}  // namespace

struct CWindowMultiThreadManager::AbandonedTables {
    std::map<DWORD, ThreadRoutine> routines;
    std::map<DWORD, void*> params;
};

CWindowMultiThreadManager::CWindowMultiThreadManager() {}

CWindowMultiThreadManager::~CWindowMultiThreadManager() {
    if (m_pAbandoned) {
        // Freeing these could block on a lock left taken by a thread that was ended: their
        // memory goes with the process instead. swap moves the nodes without allocating.
        m_pAbandoned->routines.swap(m_mapRoutine);
        m_pAbandoned->params.swap(m_mapParam);
    }
}

DWORD CWindowMultiThreadManager::StartThread(ThreadRoutine routine, void* param) {
    unsigned id = 0;
    // Through the run-time library, so that its per-thread data is set up for the routine.
    const uintptr_t started =
        _beginthreadex(nullptr, 0, &CWindowMultiThreadManager::ThreadEntry, this, CREATE_SUSPENDED, &id);
    if (started == 0) return 0;
    HANDLE handle = reinterpret_cast<HANDLE>(started);
    DWORD threadId = id;

    {
        CSectionGuard handleGuard(&m_csHandle);
        m_mapHandle[threadId] = handle;
        CSectionGuard routineGuard(&m_csRoutine);
        m_mapRoutine[threadId] = routine;
        CSectionGuard paramGuard(&m_csParam);
        m_mapParam[threadId] = param;
    }

    // Only now may the thread run: it always finds its entries.
    ResumeThread(handle);
    return threadId;
}

unsigned __stdcall CWindowMultiThreadManager::ThreadEntry(void* self) noexcept {
    CWindowMultiThreadManager* manager = static_cast<CWindowMultiThreadManager*>(self);
    DWORD id = GetCurrentThreadId();
    try {
        ThreadRoutine routine = manager->GetThreadRoutine(id);
        void* param = manager->GetThreadParam(id);
        if (routine) routine(param);
    } catch (...) {
        g_LogFile.WriteLog("ThreadManager", __LINE__, L"exception in thread %lu", id);
    }
    manager->RemoveThread(id, false);
    return 0;
}

ThreadRoutine CWindowMultiThreadManager::GetThreadRoutine(DWORD& id) {
    CSectionGuard guard(&m_csRoutine);
    std::map<DWORD, ThreadRoutine>::const_iterator it = m_mapRoutine.find(id);
    return it == m_mapRoutine.end() ? nullptr : it->second;
}

void* CWindowMultiThreadManager::GetThreadParam(DWORD& id) {
    CSectionGuard guard(&m_csParam);
    std::map<DWORD, void*>::const_iterator it = m_mapParam.find(id);
    return it == m_mapParam.end() ? nullptr : it->second;
}

void CWindowMultiThreadManager::RemoveThread(DWORD& id, bool terminate) {
    // A thread that asks to end itself does so only after it has let go of every lock.
    const bool self = GetCurrentThreadId() == id;
    bool endSelf = false;
    {
        // The handle lock is held throughout, which makes this and TerminateAllThreads
        // exclusive: whichever comes second finds no handle left to close.
        CSectionGuard handleGuard(&m_csHandle);
        std::map<DWORD, HANDLE>::iterator it = m_mapHandle.find(id);
        if (it != m_mapHandle.end()) {
            if (terminate && !self) {
                if (TerminateThread(it->second, 0)) WaitForSingleObject(it->second, kTerminationWaitMs);
            }
            endSelf = terminate && self;
            s_pfnCloseHandle(it->second);
            m_mapHandle.erase(it);
        }
        CSectionGuard routineGuard(&m_csRoutine);
        m_mapRoutine.erase(id);
        CSectionGuard paramGuard(&m_csParam);
        m_mapParam.erase(id);
    }
    if (endSelf) TerminateThread(GetCurrentThread(), 0);
}

void CWindowMultiThreadManager::TerminateAllThreads() {
    CSectionGuard handleGuard(&m_csHandle);
    // The look-up locks are held as well (same order as everywhere else), so no thread is
    // ended while it holds one of them: the manager stays usable afterwards.
    CSectionGuard routineGuard(&m_csRoutine);
    CSectionGuard paramGuard(&m_csParam);
    if (m_mapHandle.empty()) return;

    // Allocated before any thread is ended, while the heap is surely free.
    std::map<DWORD, HANDLE>* ended = new (std::nothrow) std::map<DWORD, HANDLE>();
    AbandonedTables* abandoned = m_pAbandoned ? nullptr : new (std::nothrow) AbandonedTables();

    bool endedRunning = false;
    for (std::map<DWORD, HANDLE>::iterator it = m_mapHandle.begin(); it != m_mapHandle.end(); ++it) {
        const bool running = WaitForSingleObject(it->second, 0) == WAIT_TIMEOUT;
        if (TerminateThread(it->second, 0)) {
            WaitForSingleObject(it->second, kTerminationWaitMs);
            endedRunning = endedRunning || running;
        }
        s_pfnCloseHandle(it->second);
    }

    if (endedRunning && ended && (m_pAbandoned || abandoned)) {
        // swap empties the table without freeing a node; the nodes stay with the process.
        ended->swap(m_mapHandle);
        if (!m_pAbandoned) m_pAbandoned = abandoned;
    } else {
        m_mapHandle.clear();
        delete ended;
        delete abandoned;
    }
}
