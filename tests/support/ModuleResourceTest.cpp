/*
 * Checks that LockModuleResource tells a found, an empty and a missing resource apart, and that
 * its pointers and size agree with that result. One test walks a table of lookups, the other reads
 * a block of known layout.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/ModuleResource.h"

namespace {

TEST(LockModuleResource, SaysWhichStepFailedAndGivesTheBytesOtherwise) {
    const struct {
        const char* what;
        LPCWSTR type;
        WORD id;
        ResourceLookup result;
        std::string bytes;
    } cases[] = {
        {"three bytes", L"KVTEST", 1, ResourceLookup::Found, "abc"},
        {"present but empty", L"KVTEST", 2, ResourceLookup::Empty, ""},
        {"no such number", L"KVTEST", 3, ResourceLookup::NotFound, ""},
        {"no such type", L"KVNONE", 1, ResourceLookup::NotFound, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ModuleResource r = LockModuleResource(nullptr, MAKEINTRESOURCEW(c.id), c.type);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.data != nullptr, c.result == ResourceLookup::Found);
        // An empty resource still counts as loaded: number 2 has loaded set but data null, while a
        // failed lookup leaves both null.
        EXPECT_EQ(r.loaded != nullptr,
                  c.result == ResourceLookup::Found || c.result == ResourceLookup::Empty);
        EXPECT_EQ(r.size, c.bytes.size());
        if (r.data) {
            EXPECT_EQ(std::string(static_cast<const char*>(r.data), r.size), c.bytes);
        }
    }
}

// A module this program did not build: the system's kernel32 and its version block.
TEST(LockModuleResource, ReadsAnotherModulesVersionBlock) {
    const ModuleResource r =
        LockModuleResource(::GetModuleHandleW(L"kernel32.dll"), MAKEINTRESOURCEW(1), RT_VERSION);
    ASSERT_EQ(r.result, ResourceLookup::Found);
    // Three WORDs, 6 bytes, come before the key; the key takes 16 characters with its terminator,
    // 32 bytes, so reading it needs at least 38.
    ASSERT_GE(r.size, 6u + sizeof(L"VS_VERSION_INFO"));
    const WORD length = *static_cast<const WORD*>(r.data);
    EXPECT_GT(length, 0u);
    EXPECT_LE(length, r.size);
    const wchar_t* key = reinterpret_cast<const wchar_t*>(static_cast<const char*>(r.data) + 6);
    EXPECT_EQ(std::wstring(key), L"VS_VERSION_INFO");
}

}  // namespace
