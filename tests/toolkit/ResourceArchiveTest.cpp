/*
 * Exercises the resource archive that toolkit windows load from: reading members, failing on
 * missing ones, and refusing bad data or passwords. The open archive is state shared by the whole
 * process, so each test opens what it needs and the fixture puts the normal test skin back
 * afterwards.
 */
#include "toolkit/base/ResourceArchive.h"
#include "TestSkin.h"
#include <gtest/gtest.h>
#include <string>

namespace {

class ResourceArchiveTest : public ::testing::Test {
protected:
    void TearDown() override {
        CResourceArchive::SetResourceZip(nullptr, 0, nullptr);  // closes the archive
        // Later tests in the same process rely on the skin, whatever this test left open.
        ASSERT_TRUE(UseTestSkin());
    }
};

TEST_F(ResourceArchiveTest, ReadsLayoutsAndImagesByMemberPath) {
    ASSERT_TRUE(UseTestSkin());
    std::vector<unsigned char> data;
    ASSERT_TRUE(CResourceArchive::ReadFile(L"sample.xml", data));
    const std::string text(data.begin(), data.end());
    EXPECT_NE(text.find("<Window size=\"600,400\""), std::string::npos);
    ASSERT_TRUE(CResourceArchive::ReadFile(L"img/disc.png", data));
    ASSERT_GT(data.size(), 8u);
    // A PNG file starts with one non-ASCII byte followed by the letters PNG, so bytes 1 to 3 are
    // compared.
    EXPECT_EQ(std::string(data.begin() + 1, data.begin() + 4), "PNG");
}

TEST_F(ResourceArchiveTest, MissingMembersAndFoldersGiveNothing) {
    ASSERT_TRUE(UseTestSkin());
    // Filled beforehand so that the check can tell a cleared buffer from an untouched one: a
    // failed read must not leave old bytes behind.
    std::vector<unsigned char> data = {1, 2, 3};
    EXPECT_FALSE(CResourceArchive::ReadFile(L"no_such.xml", data));
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(CResourceArchive::ReadFile(L"img/", data));
    EXPECT_FALSE(CResourceArchive::ReadFile(L"", data));
}

TEST_F(ResourceArchiveTest, AWrongPasswordReadsNoMember) {
    const std::string& bytes = TestSkinBytes();
    ASSERT_FALSE(bytes.empty());
    CResourceArchive::SetResourceZip(nullptr, 0, nullptr);  // closes the archive
    // The archive itself opens (its directory is not encrypted); its members do not decrypt.
    CResourceArchive::SetResourceZip(bytes.data(), static_cast<unsigned>(bytes.size()), "WrongPw1");
    // The wrong password therefore shows only when a member is read, not when the archive is
    // opened.
    std::vector<unsigned char> data;
    EXPECT_FALSE(CResourceArchive::ReadFile(L"sample.xml", data));
}

TEST_F(ResourceArchiveTest, RefusesEmptyDataAndOverlongPasswords) {
    const std::string& bytes = TestSkinBytes();
    EXPECT_FALSE(CResourceArchive::SetResourceZip(nullptr, 10, "x"));
    EXPECT_FALSE(CResourceArchive::SetResourceZip(bytes.data(), 0, "x"));
    // 65 characters with otherwise valid data, so only the length of the password can cause the
    // refusal.
    const std::string longPassword(65, 'a');
    EXPECT_FALSE(CResourceArchive::SetResourceZip(bytes.data(), static_cast<unsigned>(bytes.size()),
                                                  longPassword.c_str()));
    // A refused call must leave no archive open, not even the skin that an earlier test's TearDown
    // opened.
    EXPECT_FALSE(CResourceArchive::HasResourceZip());
    // The rest of the 64 bytes is zero, and sizeof passes them all, so the size is plausible and
    // the content is what gets refused.
    const char garbage[64] = "not an archive at all";
    EXPECT_FALSE(CResourceArchive::SetResourceZip(garbage, sizeof garbage, "x"));
}

TEST_F(ResourceArchiveTest, KeepsItsOwnCopyOfThePassword) {
    const std::string& bytes = TestSkinBytes();
    char password[16];
    strcpy(password, TK_TEST_SKIN_PASSWORD);
    ASSERT_TRUE(
        CResourceArchive::SetResourceZip(bytes.data(), static_cast<unsigned>(bytes.size()), password));
    // The caller's buffer may go away or change after the call.
    memset(password, 'x', sizeof password - 1);
    // Members are decrypted when they are read, so this succeeds only if the password was copied
    // before the buffer was overwritten.
    std::vector<unsigned char> data;
    EXPECT_TRUE(CResourceArchive::ReadFile(L"box.xml", data));
}

}  // namespace
