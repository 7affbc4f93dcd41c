/*
 * Checks the text rules behind the install folder: the default taken from an earlier uninstall
 * command, the suffix added to a browsed folder, the drive part, and the refusal of a Favorites
 * location. Three of the groups are tables: a case struct is the parameter of an empty fixture,
 * one test body makes the comparison, and an instantiation supplies the rows, so a new row is a
 * new test. The Favorites group loops over its rows inside a single test. Inputs are literals, so
 * no row depends on the machine's registry or folders.
 */
#include <gtest/gtest.h>

#include <string>

#include "install/UninstallCommand.h"
#include "ui/InstallLocation.h"

namespace {

// MainWndTest.cpp has a struct of this name with other fields, and a DriveCase too; the unnamed
// namespace keeps each pair apart within one program.
struct DefaultFolderCase {
    const char* what;
    // When false, uninstallString is not looked at and the earlier folder is empty, so even a row
    // holding a full path expects C:\kavro.
    bool haveUninstallString;
    const wchar_t* uninstallString;
    // Only its drive shows in a result, and only without a usable earlier folder:
    // F:\WINNT\System32 leads to F:\kavro.
    const wchar_t* systemDirectory;
    const wchar_t* expected;
};

class DefaultFolder : public testing::TestWithParam<DefaultFolderCase> {};

// The recorded command line goes through the entry's own reading of it (EarlierInstallFolder
// does the same with the value it reads), then the field's choice.
TEST_P(DefaultFolder, ComesFromTheEarlierInstallOrTheSystemDrive) {
    const DefaultFolderCase& c = GetParam();
    const std::wstring earlier = c.haveUninstallString ? FolderOfUninstaller(c.uninstallString) : std::wstring();
    EXPECT_EQ(ChooseDefaultInstallFolder(earlier, c.systemDirectory), std::wstring(c.expected)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultFolder,
    testing::Values(
        DefaultFolderCase{"backslashes", true, L"D:\\Games\\kavro\\unins000.exe", L"C:\\Windows\\system32",
                          L"D:\\Games\\kavro"},
        DefaultFolderCase{"forward slashes", true, L"D:/Games/kavro/unins000.exe", L"C:\\Windows\\system32",
                          L"D:/Games/kavro"},
        DefaultFolderCase{"mixed separators cut at the last one", true, L"E:\\Tools/kavro\\sub/unins000.exe",
                          L"C:\\Windows\\system32", L"E:\\Tools/kavro\\sub"},
        DefaultFolderCase{"non-ASCII folder kept verbatim", true, L"D:\\程序 文件\\kavro\\unins000.exe",
                          L"C:\\Windows\\system32", L"D:\\程序 文件\\kavro"},
        DefaultFolderCase{"no earlier install", false, L"", L"C:\\Windows\\system32", L"C:\\kavro"},
        DefaultFolderCase{"no earlier install, other system drive", false, L"", L"F:\\WINNT\\System32",
                          L"F:\\kavro"},
        DefaultFolderCase{"a text read on failure is ignored", false, L"D:\\Games\\kavro\\unins000.exe",
                          L"C:\\Windows\\system32", L"C:\\kavro"},
        DefaultFolderCase{"empty value", true, L"", L"C:\\Windows\\system32", L"C:\\kavro"},
        DefaultFolderCase{"value without a separator", true, L"unins000.exe", L"C:\\Windows\\system32",
                          L"C:\\kavro"},
        DefaultFolderCase{"nothing left before the separator", true, L"\\unins000.exe",
                          L"C:\\Windows\\system32", L"C:\\kavro"},
        DefaultFolderCase{"root folder of a drive", true, L"D:\\unins000.exe", L"C:\\Windows\\system32",
                          L"D:"},
        DefaultFolderCase{"trailing separator drops only itself", true, L"D:\\Games\\kavro\\",
                          L"C:\\Windows\\system32", L"D:\\Games\\kavro"},
        DefaultFolderCase{"quoted command of a folder with a space", true,
                          L"\"D:\\My Apps\\kavro\\unins000.exe\"", L"C:\\Windows\\system32",
                          L"D:\\My Apps\\kavro"},
        DefaultFolderCase{"the same folder recorded bare by an earlier build", true,
                          L"D:\\My Apps\\kavro\\unins000.exe", L"C:\\Windows\\system32",
                          L"D:\\My Apps\\kavro"},
        DefaultFolderCase{"quoted command without a folder", true, L"\"unins000.exe\"",
                          L"C:\\Windows\\system32", L"C:\\kavro"}));

// Rows carry no label, so a failure is found by its index in the test name and the strings
// compared.
struct SuffixCase {
    const wchar_t* chosen;
    const wchar_t* expected;
};

class BrowseSuffix : public testing::TestWithParam<SuffixCase> {};

TEST_P(BrowseSuffix, AppendsTheProductFolderUnlessTheWordIsThere) {
    EXPECT_EQ(AppendProductFolder(GetParam().chosen), std::wstring(GetParam().expected));
}

// The word counts anywhere in the path and in exact case: mykavro in a middle folder suffices,
// while D:\KAVRO still gets the suffix. An existing trailing backslash is not doubled, and an
// empty choice stays empty.
INSTANTIATE_TEST_SUITE_P(Cases, BrowseSuffix,
                         testing::Values(SuffixCase{L"D:\\", L"D:\\kavro"},
                                         SuffixCase{L"D:\\Apps", L"D:\\Apps\\kavro"},
                                         SuffixCase{L"D:\\kavro_old", L"D:\\kavro_old"},
                                         SuffixCase{L"D:\\KAVRO", L"D:\\KAVRO\\kavro"},
                                         SuffixCase{L"D:\\Games\\mykavro\\bin", L"D:\\Games\\mykavro\\bin"},
                                         SuffixCase{L"\\\\server\\share", L"\\\\server\\share\\kavro"},
                                         SuffixCase{L"D:\\Apps\\", L"D:\\Apps\\kavro"},
                                         SuffixCase{L"", L""}));

struct DriveCase {
    const wchar_t* folder;
    const wchar_t* drive;
};

class Drive : public testing::TestWithParam<DriveCase> {};

TEST_P(Drive, IsTheLetterAndColonOrNothing) {
    EXPECT_EQ(DriveComponent(GetParam().folder), std::wstring(GetParam().drive));
}

// The colon must be the second character: D:relative gives D:, but in /c:/kavro it comes third and
// the result is empty, as for a network path.
INSTANTIATE_TEST_SUITE_P(Cases, Drive,
                         testing::Values(DriveCase{L"C:\\kavro", L"C:"}, DriveCase{L"C:", L"C:"},
                                         DriveCase{L"D:relative", L"D:"}, DriveCase{L"kavro", L""},
                                         DriveCase{L"\\\\server\\share\\kavro", L""}, DriveCase{L"", L""},
                                         DriveCase{L"C", L""}, DriveCase{L":\\kavro", L""},
                                         DriveCase{L"/c:/kavro", L""}));

// The marker is a whole folder name with a backslash on both sides, hence MyFavorites and
// Favorites2 pass.
TEST(FavoritesLocation, MatchesTheMarkerCaseSensitivelyAnywhere) {
    struct {
        const wchar_t* dir;
        bool refused;
    } cases[] = {
        {L"C:\\Users\\u\\Favorites\\", true},
        {L"C:\\Users\\u\\Favorites\\Links\\", true},
        {L"\\\\srv\\home\\Favorites\\", true},
        {L"C:\\Users\\u\\favorites\\", false},
        {L"C:\\Users\\u\\FAVORITES\\", false},
        {L"C:\\Users\\u\\MyFavorites\\", false},
        {L"C:\\Users\\u\\Favorites2\\", false},
        {L"C:\\Users\\u\\Downloads\\", false},
        {L"", false},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the streamed path tells which row
    // failed.
    for (const auto& c : cases) EXPECT_EQ(IsFavoritesLocation(c.dir), c.refused) << c.dir;
}

}  // namespace
