// The archive reader's own operations, as the toolkit and the extraction use them.
#include <gtest/gtest.h>

#include "install/UnzipPackage.h"
#include "zip/ZipReader.h"
#include "ZipTestSupport.h"

// Which folders unpacking one item makes: a directory item every folder on its way, a file
// item only the base folder itself and what lies below it. Relative base folders (taken from
// the current directory) follow the same rules as absolute ones.
TEST(UnzipItemToFile, FoldersMadeForDirectoryAndFileItems) {
    // An empty tree goes with the ZR_NOFILE cases: a refused item must leave nothing behind, not
    // even part of the base path. Folders are listed with a trailing backslash and files without
    // one.
    struct Case {
        const char* what;
        bool relative;
        const wchar_t* base;  // below the test folder
        ZipWriterItem item;
        ZRESULT result;
        std::set<std::wstring> tree;  // below the test folder afterwards
    } cases[] = {
        {"directory item, missing parents",
         false,
         L"p\\q",
         DirItem("d/e/"),
         ZR_OK,
         {L"p\\", L"p\\q\\", L"p\\q\\d\\", L"p\\q\\d\\e\\"}},
        {"directory item, relative base",
         true,
         L"p\\q",
         DirItem("d/"),
         ZR_OK,
         {L"p\\", L"p\\q\\", L"p\\q\\d\\"}},
        {"file item, missing base",
         false,
         L"p",
         FileItem("d/e/f.txt", "x"),
         ZR_OK,
         {L"p\\", L"p\\d\\", L"p\\d\\e\\", L"p\\d\\e\\f.txt"}},
        {"file item, relative base",
         true,
         L"p",
         FileItem("d/f.txt", "x"),
         ZR_OK,
         {L"p\\", L"p\\d\\", L"p\\d\\f.txt"}},
        {"file item, base's parent missing", false, L"p\\q", FileItem("d/f.txt", "x"), ZR_NOFILE, {}},
        {"file item, relative base's parent missing", true, L"p\\q", FileItem("f.txt", "x"), ZR_NOFILE, {}},
    };
    // The current directory belongs to the whole process, so it is kept here and put back after
    // each case.
    wchar_t saved[MAX_PATH] = {};
    ASSERT_NE(0u, GetCurrentDirectoryW(MAX_PATH, saved));
    for (const Case& c : cases) {
        CTempFolder tmp;
        // With the current directory at the test folder, the relative base p\q and the absolute
        // base made by tmp / c.base name the same place, so both kinds of case can be checked
        // against one ListTree result.
        ASSERT_TRUE(SetCurrentDirectoryW(tmp.Path().c_str()));
        std::vector<uint8_t> archive = Pack({c.item});
        CZipHandle zip(OpenZipFromMemory(archive.data(), uint32_t(archive.size()), nullptr));
        ASSERT_TRUE(zip);
        const std::wstring base = c.relative ? std::wstring(c.base) : tmp / c.base;
        ASSERT_EQ(ZR_OK, SetZipBaseFolder(zip.Get(), base.c_str()));
        ZIPENTRY ze;
        ASSERT_EQ(ZR_OK, GetZipItem(zip.Get(), 0, &ze));
        EXPECT_EQ(c.result, UnzipItemToFile(zip.Get(), 0, ze.name)) << c.what;
        EXPECT_EQ(c.tree, ListTree(tmp.Path())) << c.what;
        // This has to come before tmp goes out of scope, because Windows does not remove a folder
        // that is a process's current directory.
        SetCurrentDirectoryW(saved);
    }
}

TEST(ZipReader, FindsAndReadsEncryptedMembersByPath) {
    // The order here fixes the indexes: bk/ is 0, bk/bg.png 1, main.xml 2, btn/ 3 and
    // btn/Close.png 4. The cases below and each items[...] lookup rely on it, so a new item
    // belongs at the end, with the expected count of 5 raised.
    std::vector<ZipWriterItem> items = {DirItem("bk/"), FileItem("bk/bg.png", RandomData(5000, 1)),
                                        FileItem("main.xml", "<Window size=\"1,1\"/>"), DirItem("btn/"),
                                        FileItem("btn/Close.png", ProgramLikeData(70000, 2))};
    for (auto& item : items) {
        // 0x10 is the Windows directory attribute. Folder items stay as DirItem built them, so the
        // archive mixes encrypted and plain members under one password.
        if (item.extAttr & 0x10) continue;
        item.encrypt = true;
        item.password = "skinPW99";
        item.dataDescriptor = true;
        item.method = ZipWriterItem::Deflated;
    }
    std::vector<uint8_t> archive = Pack(items);
    CZipHandle zip(OpenZipFromMemory(archive.data(), uint32_t(archive.size()), "skinPW99"));
    ASSERT_TRUE(zip);
    ZIPENTRY ze;
    // Index -1 asks about the archive as a whole, and ze.index then holds the number of items,
    // folders included.
    ASSERT_EQ(ZR_OK, GetZipItem(zip.Get(), -1, &ze));
    EXPECT_EQ(5, ze.index);
    struct Case {
        const wchar_t* path;
        bool ignoreCase;
        int index;  // -1: not found
    } cases[] = {{L"bk/bg.png", false, 1},    {L"bk\\bg.png", false, 1},     {L"main.xml", false, 2},
                 {L"btn/close.png", true, 4}, {L"btn/close.png", false, -1}, {L"bk/", false, 0},
                 {L"missing.png", true, -1},  {L"bg.png", true, -1}};
    for (const Case& c : cases) {
        // -2 is neither an item's index nor the -1 for "not found", so a search that leaves index
        // unwritten fails the check.
        int index = -2;
        ZRESULT r = FindZipItem(zip.Get(), c.path, c.ignoreCase, &index, &ze);
        std::wstring p = c.path;
        EXPECT_EQ(c.index < 0 ? ZR_NOTFOUND : ZR_OK, r) << std::string(p.begin(), p.end());
        EXPECT_EQ(c.index, index) << std::string(p.begin(), p.end());
        if (c.index >= 0) {
            std::vector<unsigned char> data;
            ASSERT_EQ(ZR_OK, ReadZipItem(zip.Get(), index, data));
            EXPECT_EQ(items[size_t(c.index)].data, data);
            EXPECT_EQ(int32_t(items[size_t(c.index)].data.size()), ze.unc_size);
        }
    }
    int index = -1;
    ASSERT_EQ(ZR_OK, FindZipItemA(zip.Get(), "main.xml", false, &index, nullptr));
    // main.xml holds 20 bytes, so a 5-byte buffer must give ZR_MEMSIZE. The next call reads the
    // same item through the same handle and must still deliver it from its first byte.
    std::vector<unsigned char> small(5);
    uint32_t written = 0;
    EXPECT_EQ(ZR_MEMSIZE,
              UnzipItemToMemory(zip.Get(), index, small.data(), uint32_t(small.size()), &written));
    std::vector<unsigned char> exact(items[2].data.size());
    EXPECT_EQ(ZR_OK, UnzipItemToMemory(zip.Get(), index, exact.data(), uint32_t(exact.size()), &written));
    EXPECT_EQ(items[2].data, exact);
    EXPECT_EQ(exact.size(), written);

    // The password differs only in its last character. Item 1 is read because it is encrypted,
    // while item 0 is a plain folder.
    CZipHandle wrong(OpenZipFromMemory(archive.data(), uint32_t(archive.size()), "skinPW98"));
    std::vector<unsigned char> data;
    EXPECT_EQ(ZR_PASSWORD, ReadZipItem(wrong.Get(), 1, data));
}

TEST(ZipReader, IndexesOutsideTheArchiveAreErrArgs) {
    std::vector<uint8_t> archive = Pack({FileItem("a", "1"), FileItem("b", "2")});
    CZipHandle zip(OpenZipFromMemory(archive.data(), uint32_t(archive.size()), nullptr));
    ASSERT_TRUE(zip);
    CTempFolder tmp;
    ASSERT_EQ(ZR_OK, SetZipBaseFolder(zip.Get(), tmp.Path().c_str()));
    ZIPENTRY ze;
    std::vector<unsigned char> data;
    // Valid indexes are 0 and 1, so 2 is the first one past the end. -1 is left out because
    // GetZipItem accepts it as the query for the whole archive.
    for (int index : {-2, 2, 100}) {
        EXPECT_EQ(UNZIP_ERR_ARGS, GetZipItem(zip.Get(), index, &ze)) << index;
        EXPECT_EQ(UNZIP_ERR_ARGS, ReadZipItem(zip.Get(), index, data)) << index;
    }
    // For unpacking, -1 has no special meaning and is refused like the others.
    for (int index : {-1, 2, 7}) EXPECT_EQ(UNZIP_ERR_ARGS, UnzipItemToFile(zip.Get(), index, L"x")) << index;
    // Walking backwards restarts from the first entry and still finds the right item.
    for (int index : {1, 0, 1}) {
        ASSERT_EQ(ZR_OK, GetZipItem(zip.Get(), index, &ze));
        EXPECT_EQ(std::wstring(index == 0 ? L"a" : L"b"), std::wstring(ze.name));
        ASSERT_EQ(ZR_OK, ReadZipItem(zip.Get(), index, data));
        EXPECT_EQ(Bytes(index == 0 ? "1" : "2"), data);
    }
    // The base folder was set to tmp, so a file x made by one of the refused calls would show up
    // here.
    EXPECT_TRUE(ListTree(tmp.Path()).empty());
}

TEST(ZipReader, LongBaseFolderIsRefusedNotCut) {
    std::vector<uint8_t> archive = Pack({FileItem("a", "1")});
    CZipHandle zip(OpenZipFromMemory(archive.data(), uint32_t(archive.size()), nullptr));
    ASSERT_TRUE(zip);
    // 259 characters and the terminating null fill MAX_PATH (260) exactly; one more no longer
    // fits. The folder need not exist for the call to succeed.
    EXPECT_EQ(ZR_OK, SetZipBaseFolder(zip.Get(), std::wstring(259, L'a').c_str()));
    EXPECT_EQ(ZR_ARGS, SetZipBaseFolder(zip.Get(), std::wstring(260, L'a').c_str()));
}

TEST(ZipReader, NamesWithoutTheUtf8FlagAreReadInTheAnsiCodePage) {
    // The suite runs with the western code page; the Chinese one has its own program. 0x80 and
    // 0x9c are where this code page and a byte-to-character copy differ.
    ASSERT_EQ(1252u, ::GetACP());
    // In code page 1252, 0x80 is U+20AC and 0x9c is U+0153, where a plain copy would give U+0080
    // and U+009C. 0xe9 becomes U+00E9 either way, so it could not tell the two apart.
    const std::string stored = "caf\xe9/\x80\x9c.txt";
    std::vector<uint8_t> archive = Pack({FileItem(stored, "accent")});
    CZipHandle zip(OpenZipFromMemory(archive.data(), uint32_t(archive.size()), nullptr));
    ASSERT_TRUE(zip);
    ZIPENTRY ze;
    ASSERT_EQ(ZR_OK, GetZipItem(zip.Get(), 0, &ze));
    // Either separator is accepted from the reader; only the converted characters are under test.
    std::wstring name = ze.name;
    for (auto& ch : name)
        if (ch == L'/') ch = L'\\';
    EXPECT_EQ(std::wstring(L"caf\u00e9\\\u20ac\u0153.txt"), name);
    CTempFolder tmp;
    // Unpacking must create the file under the converted name too, so the content is looked up by
    // the wide path.
    Outcome o = Unzip(archive, tmp.Path());
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(Bytes("accent"), FileBytes(tmp / L"caf\u00e9\\\u20ac\u0153.txt"));
}
