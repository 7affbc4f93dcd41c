#include <windows.h>
#include <gtest/gtest.h>
#include <string>

// Tests must never touch the user's own Wine prefix: it lies inside the build tree.
TEST(Harness, RunsInThePrivatePrefixOfTheBuildTree) {
    char prefix[1024] = {};
    ASSERT_GT(GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix), 0u);
    EXPECT_NE(std::string(prefix).find("/build/win64/wine/"), std::string::npos) << prefix;
}

TEST(Harness, WideLiteralsAreUtf16) {
    static_assert(sizeof(wchar_t) == 2, "wchar_t must be UTF-16 on Windows");
    const wchar_t* text = L"安装向导";
    EXPECT_EQ(text[0], 0x5B89);
    EXPECT_EQ(wcslen(text), 4u);
}
