#include <gtest/gtest.h>

#include <cstdio>

#include "TestSupport.h"
#include "support/ThreadManager.h"

// Replaces the manager's handle close with a counting one for the duration of a test, and
// counts the entries of each table under its lock.
struct ThreadManagerProbe {
    static void SetCloser(BOOL(WINAPI* closer)(HANDLE)) {
        CWindowMultiThreadManager::s_pfnCloseHandle = closer;
    }
    static size_t Handles(const CWindowMultiThreadManager& m) {
        CSectionGuard guard(&m.m_csHandle);
        return m.m_mapHandle.size();
    }
    static size_t Routines(const CWindowMultiThreadManager& m) {
        CSectionGuard guard(&m.m_csRoutine);
        return m.m_mapRoutine.size();
    }
    static size_t Params(const CWindowMultiThreadManager& m) {
        CSectionGuard guard(&m.m_csParam);
        return m.m_mapParam.size();
    }
};

namespace {

// Counted without allocating: a closing thread may be ended at any moment.
volatile LONG g_closes = 0;
volatile LONG g_failedCloses = 0;

BOOL WINAPI CountingClose(HANDLE handle) {
    const BOOL closed = CloseHandle(handle);
    InterlockedIncrement(&g_closes);
    if (!closed) InterlockedIncrement(&g_failedCloses);
    return closed;
}

class ThreadManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_closes = 0;
        g_failedCloses = 0;
        ThreadManagerProbe::SetCloser(&CountingClose);
    }
    void TearDown() override { ThreadManagerProbe::SetCloser(&::CloseHandle); }

    static void ExpectTables(const CWindowMultiThreadManager& m, size_t handles, size_t routines,
                             size_t params) {
        EXPECT_EQ(ThreadManagerProbe::Handles(m), handles);
        EXPECT_EQ(ThreadManagerProbe::Routines(m), routines);
        EXPECT_EQ(ThreadManagerProbe::Params(m), params);
    }
};

CKernelHandle OpenThreadById(DWORD id) {
    return CKernelHandle(OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, id));
}

DWORD ExitCodeOf(const CKernelHandle& thread) {
    DWORD code = 12345;
    GetExitCodeThread(thread.Get(), &code);
    return code;
}

// What a routine saw of itself; the routine is held at "go" until the test has looked at it.
struct Sighting {
    CKernelHandle ready{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    CKernelHandle go{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    volatile DWORD threadId = 0;
    void* volatile param = nullptr;
    volatile int routine = 0;
};

template <int Which>
void Record(void* param) {
    Sighting* s = static_cast<Sighting*>(param);
    s->threadId = GetCurrentThreadId();
    s->param = param;
    s->routine = Which;
    SetEvent(s->ready.Get());
    WaitForSingleObject(s->go.Get(), 30000);
}

TEST_F(ThreadManagerTest, ReturningRoutineIsForgottenAndItsHandleClosedOnce) {
    CWindowMultiThreadManager manager;
    Sighting seen;
    const DWORD id = manager.StartThread(&Record<1>, &seen);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(WaitForSingleObject(seen.ready.Get(), 30000), WAIT_OBJECT_0);
    CKernelHandle thread = OpenThreadById(id);
    ASSERT_TRUE(thread);
    ExpectTables(manager, 1, 1, 1);

    SetEvent(seen.go.Get());
    ASSERT_EQ(WaitForSingleObject(thread.Get(), 30000), WAIT_OBJECT_0);
    ExpectTables(manager, 0, 0, 0);
    EXPECT_EQ(g_closes, 1);
    EXPECT_EQ(g_failedCloses, 0);
    EXPECT_EQ(ExitCodeOf(thread), 0u);
    EXPECT_EQ(seen.threadId, id);
    EXPECT_EQ(seen.param, &seen);
    EXPECT_FALSE(manager.EndedRunningThreads());
}

TEST_F(ThreadManagerTest, EachThreadRunsItsOwnRoutineWithItsOwnArgument) {
    CWindowMultiThreadManager manager;
    Sighting first, second;
    const DWORD firstId = manager.StartThread(&Record<1>, &first);
    const DWORD secondId = manager.StartThread(&Record<2>, &second);
    ASSERT_NE(firstId, 0u);
    ASSERT_NE(secondId, 0u);
    EXPECT_NE(firstId, secondId);
    ASSERT_EQ(WaitForSingleObject(first.ready.Get(), 30000), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForSingleObject(second.ready.Get(), 30000), WAIT_OBJECT_0);
    CKernelHandle firstThread = OpenThreadById(firstId), secondThread = OpenThreadById(secondId);
    ExpectTables(manager, 2, 2, 2);

    SetEvent(first.go.Get());
    ASSERT_EQ(WaitForSingleObject(firstThread.Get(), 30000), WAIT_OBJECT_0);
    ExpectTables(manager, 1, 1, 1);
    SetEvent(second.go.Get());
    ASSERT_EQ(WaitForSingleObject(secondThread.Get(), 30000), WAIT_OBJECT_0);
    ExpectTables(manager, 0, 0, 0);

    EXPECT_EQ(first.routine, 1);
    EXPECT_EQ(first.threadId, firstId);
    EXPECT_EQ(first.param, &first);
    EXPECT_EQ(second.routine, 2);
    EXPECT_EQ(second.threadId, secondId);
    EXPECT_EQ(second.param, &second);
    EXPECT_EQ(g_closes, 2);
    EXPECT_EQ(g_failedCloses, 0);
}

TEST_F(ThreadManagerTest, TerminateAllThreadsWithoutThreadsDoesNothing) {
    CWindowMultiThreadManager manager;
    manager.TerminateAllThreads();
    ExpectTables(manager, 0, 0, 0);
    EXPECT_EQ(g_closes, 0);
    EXPECT_FALSE(manager.EndedRunningThreads());
}

// Work that cannot finish until the test lets it: a stop that did not stop it shows.
struct SlowWork {
    CKernelHandle started{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    CKernelHandle release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    volatile LONG finished = 0;
};

void DoSlowWork(void* param) {
    SlowWork* work = static_cast<SlowWork*>(param);
    SetEvent(work->started.Get());
    WaitForSingleObject(work->release.Get(), 60000);
    InterlockedExchange(&work->finished, 1);
}

TEST_F(ThreadManagerTest, TerminateAllThreadsEndsARunningRoutineBeforeItsRemainingWork) {
    CWindowMultiThreadManager manager;
    SlowWork work;
    const DWORD id = manager.StartThread(&DoSlowWork, &work);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(WaitForSingleObject(work.started.Get(), 30000), WAIT_OBJECT_0);
    CKernelHandle thread = OpenThreadById(id);
    ASSERT_TRUE(thread);

    manager.TerminateAllThreads();
    // Already gone when the call returns, not merely asked to go.
    EXPECT_EQ(WaitForSingleObject(thread.Get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(thread), 0u);
    // Only the handle table is emptied; the other two keep the ended thread's entries.
    ExpectTables(manager, 0, 1, 1);
    EXPECT_EQ(g_closes, 1);
    EXPECT_EQ(g_failedCloses, 0);
    EXPECT_TRUE(manager.EndedRunningThreads());

    // Had it only been asked to go, the released work would finish now.
    SetEvent(work.release.Get());
    EXPECT_EQ(WaitForSingleObject(thread.Get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(work.finished, 0);

    // The manager still works afterwards.
    Sighting seen;
    const DWORD next = manager.StartThread(&Record<3>, &seen);
    ASSERT_NE(next, 0u);
    ASSERT_EQ(WaitForSingleObject(seen.ready.Get(), 30000), WAIT_OBJECT_0);
    CKernelHandle nextThread = OpenThreadById(next);
    SetEvent(seen.go.Get());
    ASSERT_EQ(WaitForSingleObject(nextThread.Get(), 30000), WAIT_OBJECT_0);
    EXPECT_EQ(seen.routine, 3);
    EXPECT_EQ(ThreadManagerProbe::Handles(manager), 0u);
    EXPECT_EQ(g_closes, 2);
}

TEST_F(ThreadManagerTest, RemoveThreadWithTerminateEndsAndForgetsOnlyThatThread) {
    CWindowMultiThreadManager manager;
    SlowWork a, b;
    DWORD idA = manager.StartThread(&DoSlowWork, &a);
    const DWORD idB = manager.StartThread(&DoSlowWork, &b);
    ASSERT_EQ(WaitForSingleObject(a.started.Get(), 30000), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForSingleObject(b.started.Get(), 30000), WAIT_OBJECT_0);
    CKernelHandle threadA = OpenThreadById(idA), threadB = OpenThreadById(idB);

    manager.RemoveThread(idA, true);
    EXPECT_EQ(WaitForSingleObject(threadA.Get(), 0), WAIT_OBJECT_0);
    ExpectTables(manager, 1, 1, 1);
    EXPECT_EQ(g_closes, 1);

    SetEvent(a.release.Get());
    SetEvent(b.release.Get());
    ASSERT_EQ(WaitForSingleObject(threadB.Get(), 30000), WAIT_OBJECT_0);
    ExpectTables(manager, 0, 0, 0);
    EXPECT_EQ(a.finished, 0);
    EXPECT_EQ(b.finished, 1);
    EXPECT_EQ(g_closes, 2);
    EXPECT_EQ(g_failedCloses, 0);
}

void ReturnWhenLetGo(void* param) {
    Sighting* s = static_cast<Sighting*>(param);
    SetEvent(s->ready.Get());
    WaitForSingleObject(s->go.Get(), 30000);
}

// The routine returns while TerminateAllThreads runs: whichever takes the handle lock first
// closes the handle, the other finds nothing left to close.
TEST_F(ThreadManagerTest, RoutineReturningDuringTerminateAllThreadsClosesItsHandleOnce) {
    const int kRounds = 300;
    int endedByTerminate = 0;
    int returnedFirst = 0;
    for (int round = 0; round < kRounds; ++round) {
        CWindowMultiThreadManager manager;
        Sighting s;
        const DWORD id = manager.StartThread(&ReturnWhenLetGo, &s);
        ASSERT_NE(id, 0u);
        ASSERT_EQ(WaitForSingleObject(s.ready.Get(), 30000), WAIT_OBJECT_0);
        CKernelHandle thread = OpenThreadById(id);
        ASSERT_TRUE(thread);

        SetEvent(s.go.Get());
        for (volatile int spin = 0; spin < (round % 50) * 200;) {
            spin = spin + 1;
        }
        manager.TerminateAllThreads();
        ASSERT_EQ(WaitForSingleObject(thread.Get(), 30000), WAIT_OBJECT_0);
        ASSERT_EQ(ThreadManagerProbe::Handles(manager), 0u);
        ASSERT_EQ(g_closes, round + 1) << "round " << round;
        ASSERT_EQ(g_failedCloses, 0) << "round " << round;
        // Left entries in the routine table mean TerminateAllThreads got there first.
        if (ThreadManagerProbe::Routines(manager) == 1)
            ++endedByTerminate;
        else
            ++returnedFirst;
    }
    std::printf("race rounds: %d ended by TerminateAllThreads, %d returned first\n", endedByTerminate,
                returnedFirst);
}

// A thread ended in the middle of heavy allocation can leave the heap lock taken. The manager
// must return from TerminateAllThreads all the same and say so, so that its owner can end the
// process at once. Each attempt runs in a process of its own, which it may leave unusable.
TEST(ThreadManagerForcedStop, OwnerCanEndTheProcessAfterStoppingAnAllocatingThread) {
    const std::wstring helper = testsupport::ProgramDir() + L"\\SupportSleeper.exe";
    for (int attempt = 0; attempt < 6; ++attempt) {
        SCOPED_TRACE(testing::Message() << "attempt " << attempt);
        testsupport::ChildProcess child(helper, L"stop-busy");
        ASSERT_TRUE(child.Started());
        ASSERT_EQ(WaitForSingleObject(child.Handle(), 30000), WAIT_OBJECT_0) << "the helper blocked";
        DWORD code = 99;
        GetExitCodeProcess(child.Handle(), &code);
        EXPECT_EQ(code, 0u);
    }
}

}  // namespace
