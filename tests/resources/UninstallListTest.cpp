// The demo uninstaller's reading of its list and its path rules: nothing it is told to remove
// may lie outside the install folder.
#include "UninstallList.h"
#include "Uninstaller.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Keeps one char for each code unit, so text beyond ASCII comes out garbled; it serves failure
// messages only.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

TEST(UninstallList, SafeRelativePaths) {
    struct Case {
        const wchar_t* path;
        bool safe;
    };
    // Both separators count alike. Dots inside a name pass ("a.b/c..d"), but a component made of
    // dots fails, as does ".. " with its trailing space, which Windows name handling can strip
    // back to "..". A colon is refused anywhere, which covers drives and streams alike.
    const Case cases[] = {
        {L"kavro.exe", true},
        {L"drivers/32bit/kavronet.sys", true},
        {L"drivers\\x86", true},
        {L"a.b/c..d", true},
        {L"", false},
        {L"..", false},
        {L"../outside.txt", false},
        {L"drivers/../../outside.txt", false},
        {L"drivers\\..\\..\\outside.txt", false},
        {L"./kavro.exe", false},
        {L"/kavro.exe", false},
        {L"\\kavro.exe", false},
        {L"\\\\server\\share\\x", false},
        {L"C:\\Windows\\system32\\x.dll", false},
        {L"C:x.dll", false},
        {L"drivers//x.sys", false},
        {L"...", false},
        {L".. ", false},
        {L"kavro.exe:stream", false},
        {L"a*b", false},
        {L"x\ty", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.safe, IsSafeRelativePath(c.path)) << Narrow(c.path);
}

TEST(UninstallList, ParsesLinesFoldersAndDropsUnsafeOnes) {
    const std::string text =
        "\xEF\xBB\xBF; Kavro uninstall list 1\r\n"
        "drivers/\r\n"
        "drivers/32bit/kavronet.sys\r\n"
        "\r\n"
        "../outside.txt\r\n"
        "C:\\Windows\\win.ini\n"
        "\xE5\x8D\xB8\xE8\xBD\xBD.txt\n"  // a UTF-8 name
        "kavro.exe";
    // Eight lines go in and four entries come out: the comment behind the byte-order mark, the
    // blank line and the two paths leading outside are dropped. CR LF and bare LF both end a line,
    // and the last line needs neither.
    std::vector<UninstallEntry> entries = ParseUninstallList(text);
    ASSERT_EQ(4u, entries.size());
    // The trailing slash marks a folder and is not part of the stored path; inner slashes come out
    // as backslashes.
    EXPECT_EQ(L"drivers", entries[0].path);
    EXPECT_TRUE(entries[0].folder);
    EXPECT_EQ(L"drivers\\32bit\\kavronet.sys", entries[1].path);
    EXPECT_FALSE(entries[1].folder);
    EXPECT_EQ(L"\u5378\u8F7D.txt", entries[2].path);
    EXPECT_EQ(L"kavro.exe", entries[3].path);
    EXPECT_FALSE(entries[3].folder);
}

TEST(UninstallPaths, InsideFolder) {
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
        bool inside;
    };
    // Case, slash direction and a trailing separator on the folder do not matter. The folder is
    // not inside itself, and a shared text prefix is not enough: "C:\\kavro2" begins with
    // "C:\\kavro" but is another folder.
    const Case cases[] = {
        {L"C:\\kavro\\kavro.exe", L"C:\\kavro", true},
        {L"c:\\KAVRO\\Kavro.EXE", L"C:\\kavro", true},
        {L"C:/kavro/sub/x.exe", L"C:\\kavro\\", true},
        {L"C:\\kavro", L"C:\\kavro", false},
        {L"C:\\kavro2\\kavro.exe", L"C:\\kavro", false},
        {L"C:\\kavro\\..\\other\\kavro.exe", L"C:\\kavro", false},
        {L"D:\\kavro\\kavro.exe", L"C:\\kavro", false},
        {L"C:\\kavro.exe", L"C:", true},
        {L"", L"C:\\kavro", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.inside, IsInsideFolder(c.path, c.folder)) << Narrow(c.path) << " in " << Narrow(c.folder);
    }
}

}  // namespace
