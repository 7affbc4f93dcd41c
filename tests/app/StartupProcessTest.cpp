#include <windows.h>

#include <gtest/gtest.h>

#include "ProcessRunner.h"

namespace {

std::wstring Probe() { return BinDirectory() + L"app_probe.exe"; }

// A DLL planted beside the program is found by the default search and no longer once the
// entry point has restricted it to the system folder.
TEST(DllSearch, APlantedDllIsNotLoadedAfterTheRestriction) {
    ASSERT_NE(::GetFileAttributesW((BinDirectory() + L"kvplanted.dll").c_str()), INVALID_FILE_ATTRIBUTES);
    CChildProcess probe;
    ASSERT_TRUE(probe.Start(Probe(), L"dllsearch"));
    const DWORD code = probe.Wait(30000);
    EXPECT_EQ(code & 1u, 1u) << "the planted DLL is found without the restriction";
    EXPECT_EQ(code & 4u, 4u) << "the system-folder-only search is in force";
    EXPECT_EQ(code & 2u, 0u) << "the planted DLL was loaded after the restriction";
}

// A teardown that blocks on a lock held by an ended thread: the watchdog ends the process
// with its exit code, soon after its time limit.
TEST(TeardownWatchdog, EndsAProcessStuckOnALockOfAnEndedThread) {
    CChildProcess probe;
    ASSERT_TRUE(probe.Start(Probe(), L"watchdog-lock"));
    const ULONGLONG start = ::GetTickCount64();
    const DWORD code = probe.Wait(20000);
    EXPECT_EQ(code, 42u);
    EXPECT_LT(::GetTickCount64() - start, 10000u);
}

TEST(TeardownWatchdog, DisarmedItLetsTheProcessLiveOn) {
    CChildProcess probe;
    ASSERT_TRUE(probe.Start(Probe(), L"watchdog-disarm"));
    EXPECT_EQ(probe.Wait(20000), 7u);
}

}  // namespace
