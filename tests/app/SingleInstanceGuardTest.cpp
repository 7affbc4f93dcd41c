/*
 * Checks how a guard tells the first running copy from later ones through a named kernel object.
 * The tests build guards on one name in a set order and read AlreadyExists, while raw Win32 calls
 * inspect that object or occupy the name first. Such an object lives as long as some handle to it
 * is open, so the order of closing matters.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/SingleInstanceGuard.h"
#include "install/ProductNames.h"

namespace {

// A name of this test run only, so that a running installer is never disturbed.
std::string UniqueName(const char* tag) {
    // The tag keeps tests apart and the process id keeps runs apart: "life" in process 1234 ends
    // in life_1234.
    return std::string("Local\\kavro_guard_test_") + tag + "_" + std::to_string(::GetCurrentProcessId());
}

TEST(SingleInstanceGuard, TheFirstOwnerCreatesLaterOnesFindItExisting) {
    const std::string name = UniqueName("first");
    CSingleInstanceGuard first(name.c_str());
    EXPECT_FALSE(first.AlreadyExists());
    CSingleInstanceGuard second(name.c_str());
    EXPECT_TRUE(second.AlreadyExists());
    CSingleInstanceGuard third(name.c_str());
    EXPECT_TRUE(third.AlreadyExists());
}

TEST(SingleInstanceGuard, TheObjectLivesUntilTheLastHandleIsClosed) {
    const std::string name = UniqueName("life");
    {
        CSingleInstanceGuard first(name.c_str());
        CSingleInstanceGuard second(name.c_str());
        first.Close();
        first.Close();  // harmless
        CSingleInstanceGuard third(name.c_str());
        EXPECT_TRUE(third.AlreadyExists()) << "second still holds it";
        // Both remaining handles must go, as third opened one of its own.
        second.Close();
        third.Close();
    }
    CSingleInstanceGuard again(name.c_str());
    EXPECT_FALSE(again.AlreadyExists()) << "every handle was closed";
}

TEST(SingleInstanceGuard, TheSemaphoreHasCountOneOfOne) {
    const std::string name = UniqueName("count");
    CSingleInstanceGuard guard(name.c_str());
    HANDLE seen = ::OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, name.c_str());
    ASSERT_NE(seen, nullptr);
    // A zero timeout polls without blocking; success takes the count from 1 to 0.
    EXPECT_EQ(::WaitForSingleObject(seen, 0), WAIT_OBJECT_0) << "initial count 1";
    LONG previous = -1;
    EXPECT_TRUE(::ReleaseSemaphore(seen, 1, &previous));
    EXPECT_EQ(previous, 0);
    // The count is back at 1, so another release would exceed the maximum and fails.
    EXPECT_FALSE(::ReleaseSemaphore(seen, 1, &previous)) << "maximum count 1";
    ::CloseHandle(seen);
}

// An object of another kind under the name: the guard gets no handle, and that copy runs as a
// first one.
TEST(SingleInstanceGuard, ANameTakenByAnotherKindOfObjectCountsAsFirst) {
    const std::string name = UniqueName("squat");
    // Events and semaphores share one namespace, so no semaphore can be created under this name.
    HANDLE squatter = ::CreateEventA(nullptr, TRUE, FALSE, name.c_str());
    ASSERT_NE(squatter, nullptr);
    CSingleInstanceGuard guard(name.c_str());
    EXPECT_FALSE(guard.AlreadyExists());
    ::CloseHandle(squatter);
}

TEST(SingleInstanceGuard, UsesTheInstallersGlobalName) {
    EXPECT_STREQ(kSingleInstanceName, "Global\\_ONCE_RUN_kavrojiasu_install_");
}

}  // namespace
