// The installer's extraction against real folders and files.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "install/UnzipPackage.h"
#include "zip/ZipReader.h"
#include "ZipTestSupport.h"

// The data is missing in three ways: a null pointer with a size, a real pointer with size 0, and
// both together. The target folder must not appear either, so the refusal has to come before any
// folder is made.
TEST(UnzipFromMemory, NoDataIsErrNoDataAndTouchesNothing) {
    CTempFolder tmp;
    const std::wstring target = tmp / L"never";
    const uint8_t byte = 0;
    struct Case {
        const void* data;
        DWORD size;
    } cases[] = {{nullptr, 100}, {&byte, 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        CUnzipPackage unzip;
        long error = -1;
        EXPECT_FALSE(unzip.UnzipFromMemory(c.data, c.size, target, error));
        EXPECT_EQ(UNZIP_ERR_NO_DATA, error);
    }
    EXPECT_FALSE(FileExists(target));
}

TEST(UnzipFromMemory, ArchivesThatCannotBeOpenedAreErrOpen) {
    std::vector<uint8_t> good = Pack({FileItem("a.txt", "alpha"), FileItem("b.txt", "beta")});
    // The end record is 22 bytes long when the archive has no comment, as here, so it starts 22
    // bytes before the end.
    const size_t end = good.size() - 22;  // the end record
    // Returns a copy of the good archive with one byte changed. In the end record, +4 is this
    // disk's number, +6 the disk the directory starts on, +8 the entry count on this disk (set to
    // 1 while the total at +10 stays 2), and +15 the top byte of the directory's size, so 0x7f
    // there claims about 2 GB.
    auto patched = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> v = good;
        v[at] = value;
        return v;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"garbage", RandomData(5000, 7)},
        {"text", Bytes("this is not an archive at all")},
        {"cut inside the central directory",
         std::vector<uint8_t>(good.begin(), good.begin() + long(end) - 10)},
        {"cut inside the end record", std::vector<uint8_t>(good.begin(), good.end() - 5)},
        {"end record only, pointing nowhere", std::vector<uint8_t>(good.begin() + long(end), good.end())},
        {"second disk", patched(end + 4, 1)},
        {"directory on another disk", patched(end + 6, 1)},
        {"entry counts differ", patched(end + 8, 1)},
        {"directory larger than the archive", patched(end + 15, 0x7f)},
    };
    for (const Case& c : cases) {
        CTempFolder tmp;
        Outcome o = Unzip(c.bytes, tmp / L"out");
        EXPECT_FALSE(o.ok) << c.what;
        EXPECT_EQ(UNZIP_ERR_OPEN, o.error) << c.what;
        // ListTree is also empty for a folder that does not exist, so this holds whether or not
        // the folder was made before the archive was refused.
        EXPECT_TRUE(ListTree(tmp / L"out").empty()) << c.what;
    }
}

TEST(UnzipFromMemory, UnpacksTreeWithContents) {
    const std::vector<uint8_t> big = ProgramLikeData(300000, 3);  // many 16 KiB chunks
    const std::vector<uint8_t> noise = RandomData(70000, 5);      // stored: deflate does not pay
    // The same bytes as prog.exe but without compression, so both ways of reading an item must end
    // in identical files.
    ZipWriterItem stored = FileItem("bin/plain.dat", big);
    stored.method = ZipWriterItem::Stored;
    // The folders of readme.txt have no entries of their own and must come from its name alone.
    // empty/ is the reverse, a folder that no file needs, and zero.txt has no data to write.
    std::vector<uint8_t> archive =
        Pack({DirItem("bin/"), FileItem("bin/prog.exe", big), stored, FileItem("noise.bin", noise),
              FileItem("deep/er/still/readme.txt", "hello"), DirItem("empty/"),
              FileItem("zero.txt", std::vector<uint8_t>())});
    CTempFolder tmp;
    const std::wstring target = tmp / L"a\\b\\target";  // missing ancestors are created first
    Outcome o = Unzip(archive, target);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(-1, o.error);
    std::set<std::wstring> expected = {
        L"bin\\",   L"bin\\prog.exe", L"bin\\plain.dat",    L"noise.bin",
        L"deep\\",  L"deep\\er\\",    L"deep\\er\\still\\", L"deep\\er\\still\\readme.txt",
        L"empty\\", L"zero.txt"};
    // The sets are compared whole, so a stray extra file fails the test just as a missing one
    // does.
    EXPECT_EQ(expected, ListTree(target));
    EXPECT_EQ(big, FileBytes(target + L"\\bin\\prog.exe"));
    EXPECT_EQ(big, FileBytes(target + L"\\bin\\plain.dat"));
    EXPECT_EQ(noise, FileBytes(target + L"\\noise.bin"));
    EXPECT_EQ(Bytes("hello"), FileBytes(target + L"\\deep\\er\\still\\readme.txt"));
    EXPECT_TRUE(FileBytes(target + L"\\zero.txt").empty());
}

TEST(UnzipFromMemory, EmptyArchiveCreatesOnlyTheFolder) {
    CTempFolder tmp;
    const std::wstring target = tmp / L"x\\y";
    Outcome o = Unzip(Pack({}), target);
    ASSERT_TRUE(o.ok) << o.error;
    // Asked for separately because the ListTree check below would also pass if the folder had not
    // been made.
    DWORD attr = GetFileAttributesW(target.c_str());
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attr);
    EXPECT_TRUE(attr & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(ListTree(target).empty());
}

TEST(UnzipFromMemory, BytesInFrontOfTheArchiveAreTolerated) {
    std::vector<uint8_t> archive = Pack(
        {DirItem("d/"), FileItem("d/f.txt", "front matter"), FileItem("g.bin", ProgramLikeData(40000, 9))});
    // The offsets stored in the archive still count from its old start, so each is too small by
    // the prefix: with 4096 bytes in front, an item recorded at 0 really begins at 4096. The
    // reader has to work out that shift. A prefix of 1 also moves everything to odd alignment.
    for (size_t prefix : {size_t(1), size_t(4096), size_t(100000)}) {
        std::vector<uint8_t> shifted = RandomData(prefix, uint32_t(prefix));
        shifted.insert(shifted.end(), archive.begin(), archive.end());
        CTempFolder tmp;
        Outcome o = Unzip(shifted, tmp.Path());
        ASSERT_TRUE(o.ok) << "prefix " << prefix << ": " << o.error;
        EXPECT_EQ(Bytes("front matter"), FileBytes(tmp / L"d\\f.txt"));
        EXPECT_EQ(ProgramLikeData(40000, 9), FileBytes(tmp / L"g.bin"));
    }
}

TEST(UnzipFromMemory, LongArchiveCommentIsSkipped) {
    CZipWriter writer;
    writer.Add(FileItem("c.txt", "comment follows"));
    // 65535 is the longest comment the 16-bit length field allows. The end record then starts
    // 65557 bytes before the end (65535 + 22), the furthest back a reader ever has to search for
    // it.
    std::vector<uint8_t> archive = writer.Finish(std::string(65535, 'C'));
    CTempFolder tmp;
    Outcome o = Unzip(archive, tmp.Path());
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(Bytes("comment follows"), FileBytes(tmp / L"c.txt"));
}

TEST(UnzipFromMemory, SecondRunRewritesTheSameFiles) {
    std::vector<uint8_t> archive = Pack({FileItem("f.txt", "short"), FileItem("sub/g.txt", "second file")});
    CTempFolder tmp;
    // A longer file in the way is truncated, not merely overwritten at its start.
    CreateDirectoryW((tmp / L"sub").c_str(), nullptr);
    HANDLE h = CreateFileW((tmp / L"f.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done;
    // 29 bytes against the 5 of "short": if the file were not truncated, 24 old bytes would follow
    // the new ones.
    WriteFile(h, "a much longer earlier content", 29, &done, nullptr);
    CloseHandle(h);
    // The first run meets the long file made above, the second meets its own output.
    for (int run = 0; run < 2; ++run) {
        Outcome o = Unzip(archive, tmp.Path());
        ASSERT_TRUE(o.ok) << "run " << run << ": " << o.error;
        EXPECT_EQ(Bytes("short"), FileBytes(tmp / L"f.txt"));
        EXPECT_EQ(Bytes("second file"), FileBytes(tmp / L"sub\\g.txt"));
    }
}

TEST(UnzipFromMemory, TargetHeldOpenWithoutSharingIsErrCreateFile) {
    std::vector<uint8_t> archive =
        Pack({FileItem("1.txt", "first"), FileItem("2.txt", "second"), FileItem("3.txt", "third")});
    CTempFolder tmp;
    // Share mode 0 makes every other open of this file fail while the handle lives. The file is
    // the middle one of three, so the test sees what happens both before and after the failure.
    HANDLE held = CreateFileW((tmp / L"2.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    Outcome o = Unzip(archive, tmp.Path());
    // Closed before the checks, because FileBytes could not open the file either while it is held.
    CloseHandle(held);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(UNZIP_ERR_CREATE_FILE, o.error);
    EXPECT_EQ(Bytes("first"), FileBytes(tmp / L"1.txt"));  // earlier items stay
    EXPECT_TRUE(FileBytes(tmp / L"2.txt").empty());        // the held file is not touched
    EXPECT_FALSE(FileExists(tmp / L"3.txt"));              // later items are not reached
}

// Windows refuses CREATE_ALWAYS on a read-only file, and on a hidden or system file unless the
// caller passes the same attribute. The items here carry 0x20 (archive) alone, so none of them
// matches the file in its way, and the old content must survive.
TEST(UnzipFromMemory, ExistingReadOnlyOrHiddenFileIsErrCreateFile) {
    struct Case {
        const char* what;
        DWORD existing;
        uint32_t itemAttr;
    } cases[] = {
        {"read-only file", FILE_ATTRIBUTE_READONLY, 0x20},
        {"hidden file, item not hidden", FILE_ATTRIBUTE_HIDDEN, 0x20},
        {"system file, item not system", FILE_ATTRIBUTE_SYSTEM, 0x20},
    };
    for (const Case& c : cases) {
        CTempFolder tmp;
        const std::wstring path = tmp / L"t.txt";
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        DWORD done;
        WriteFile(h, "old", 3, &done, nullptr);
        CloseHandle(h);
        // Set only after the content is written and the handle closed, since a read-only file
        // could not be opened for writing again.
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), c.existing));
        ZipWriterItem item = FileItem("t.txt", "new content");
        item.extAttr = c.itemAttr;
        Outcome o = Unzip(Pack({item}), tmp.Path());
        EXPECT_FALSE(o.ok) << c.what;
        EXPECT_EQ(UNZIP_ERR_CREATE_FILE, o.error) << c.what;
        EXPECT_EQ(Bytes("old"), FileBytes(path)) << c.what;
    }
}

TEST(UnzipFromMemory, ReadOnlyItemsMakeASecondRunFail) {
    ZipWriterItem item = FileItem("ro.txt", "locked");
    // 0x20 (archive) plus 0x01 (read-only). The first run gives the file this attribute, and that
    // is what stands in the way of the second.
    item.extAttr = 0x21;
    std::vector<uint8_t> archive = Pack({item});
    CTempFolder tmp;
    Outcome first = Unzip(archive, tmp.Path());
    ASSERT_TRUE(first.ok) << first.error;
    Outcome second = Unzip(archive, tmp.Path());
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(UNZIP_ERR_CREATE_FILE, second.error);
}

TEST(UnzipFromMemory, FolderThatCannotBeCreatedFailsAtTheFirstFile) {
    CTempFolder tmp;
    // A file stands where the folder should be.
    const std::wstring blocker = tmp / L"blocker";
    HANDLE h = CreateFileW(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // The empty file stays on disk, and no folder can be made below a path that is a file.
    CloseHandle(h);
    // Folder items alone succeed although nothing can be created: a folder that fails is not
    // reported by itself. The error appears with the first file that needs the folder, as the next
    // archive shows.
    Outcome dirsOnly = Unzip(Pack({DirItem("a/"), DirItem("b/c/")}), blocker + L"\\sub");
    EXPECT_TRUE(dirsOnly.ok) << dirsOnly.error;
    Outcome withFile = Unzip(Pack({DirItem("a/"), FileItem("a/f.txt", "x")}), blocker + L"\\sub");
    EXPECT_FALSE(withFile.ok);
    EXPECT_EQ(UNZIP_ERR_CREATE_FILE, withFile.error);
}

TEST(UnzipFromMemory, FailedWriteIsErrWrite) {
    // Wine maps the Unix root to Z:, so a "file" can be the device that is always full.
    HANDLE probe = CreateFileW(L"Z:\\dev\\full", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // Checked first so that a system without the device fails with a clear message and not with a
    // puzzling error number below.
    ASSERT_NE(INVALID_HANDLE_VALUE, probe) << "Z:\\dev\\full is missing";
    CloseHandle(probe);
    // The item's name and the target folder together give the path of the device. Opening it works
    // and writing to it fails, which separates this error from UNZIP_ERR_CREATE_FILE.
    std::vector<uint8_t> archive = Pack({FileItem("full", ProgramLikeData(50000, 1))});
    Outcome o = Unzip(archive, L"Z:\\dev");
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(UNZIP_ERR_WRITE, o.error);
}

TEST(UnzipFromMemory, PasswordCheckFailureIsErrPassword) {
    ZipWriterItem secret = FileItem("s/secret.txt", ProgramLikeData(30000, 4));
    secret.encrypt = true;
    secret.password = "Pw12abcd";
    // With a data descriptor the CRC and sizes follow the item's data instead of standing in its
    // local header, so the password check is tried on both layouts.
    for (bool descriptor : {false, true}) {
        secret.dataDescriptor = descriptor;
        // The unencrypted item comes first, so it must be on disk even when the password for the
        // second one is refused.
        std::vector<uint8_t> archive = Pack({FileItem("plain.txt", "p"), secret});
        struct Case {
            const char* password;
            long error;  // 0: success
        } cases[] = {{"Pw12abcd", 0},
                     {"wrongpw1", UNZIP_ERR_PASSWORD},
                     {nullptr, UNZIP_ERR_PASSWORD},
                     {"", UNZIP_ERR_PASSWORD}};
        for (const Case& c : cases) {
            CTempFolder tmp;
            Outcome o = Unzip(archive, tmp.Path(), c.password);
            std::string what =
                std::string(c.password ? c.password : "(none)") + (descriptor ? " +descriptor" : "");
            if (c.error == 0) {
                ASSERT_TRUE(o.ok) << what << ": " << o.error;
                EXPECT_EQ(secret.data, FileBytes(tmp / L"s\\secret.txt")) << what;
            } else {
                // For a refused password the test looks at the result, the error number and the
                // item before; it does not settle whether secret.txt is left behind.
                EXPECT_FALSE(o.ok) << what;
                EXPECT_EQ(c.error, o.error) << what;
                EXPECT_EQ(Bytes("p"), FileBytes(tmp / L"plain.txt")) << what;
            }
        }
    }
}

TEST(UnzipFromMemory, DamagedDeflateStreamIsErrDataAndLeavesPartialFile) {
    const std::vector<uint8_t> data = ProgramLikeData(400000, 11);
    CZipWriter writer;
    writer.Add(FileItem("ok.txt", "fine"));
    // The record says where the item's compressed bytes lie in the finished archive, which the
    // damage below needs.
    const ZipWriterRecord rec = writer.Add(FileItem("broken.exe", data));
    writer.Add(FileItem("after.txt", "never"));
    std::vector<uint8_t> archive = writer.Finish();
    // Method 8 is deflate. Had the item been stored, the flipped bytes would be plain content and
    // no stream would break.
    ASSERT_EQ(8, rec.method);
    // Ruin the stream three quarters of the way in: the chunks before it are already written.
    for (uint32_t i = 0; i < 64; ++i) archive[rec.dataOffset + rec.compSize * 3 / 4 + i] ^= 0xff;
    CTempFolder tmp;
    Outcome o = Unzip(archive, tmp.Path());
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(UNZIP_ERR_DATA, o.error);
    EXPECT_EQ(Bytes("fine"), FileBytes(tmp / L"ok.txt"));
    std::vector<uint8_t> partial = FileBytes(tmp / L"broken.exe");
    EXPECT_GT(partial.size(), 0u);
    // More than nothing and less than everything: the file is written as the data is unpacked, and
    // it is not removed when the stream fails.
    EXPECT_LT(partial.size(), data.size());
    // The chunks written before the damage are right (inflate may emit some wrong bytes just
    // before it notices the damage).
    ASSERT_GE(partial.size(), data.size() / 2);
    // Compares the first 200000 of 400000 bytes. The damage begins at three quarters of the
    // compressed data, which is roughly 300000 bytes into the output if it compresses evenly, so
    // the compared half lies well before it.
    EXPECT_TRUE(std::equal(partial.begin(), partial.begin() + long(data.size() / 2), data.begin()));
    // The damaged item ends the extraction; the one behind it is not tried.
    EXPECT_FALSE(FileExists(tmp / L"after.txt"));
}

TEST(UnzipFromMemory, UnreadableItemDataIsErrData) {
    const std::vector<uint8_t> data = ProgramLikeData(20000, 2);
    struct Case {
        const char* what;
        // Edits the finished archive in place, using the offsets in the record to find the item's
        // headers and data.
        std::function<void(std::vector<uint8_t>&, const ZipWriterRecord&)> damage;
    } cases[] = {
        {"stream cut short (sizes agree)",
         [](std::vector<uint8_t>& a, const ZipWriterRecord& r) {
             // A stored final block that claims to end early: the stream ends before the item.
             a[r.dataOffset] = 0x01;
             // The block's length 5 as 05 00, followed by its complement 0xfffa as fa ff. The two
             // must match, or inflate would reject the block itself instead of ending cleanly
             // after five bytes of an item that should have 20000.
             a[r.dataOffset + 1] = 0x05;
             a[r.dataOffset + 2] = 0x00;
             a[r.dataOffset + 3] = 0xfa;
             a[r.dataOffset + 4] = 0xff;
         }},
        {"local signature damaged",
         [](std::vector<uint8_t>& a, const ZipWriterRecord& r) { a[r.localOffset] = 'X'; }},
        {"local method differs",
         [](std::vector<uint8_t>& a, const ZipWriterRecord& r) { a[r.localOffset + 8] = 0; }},
        {"local CRC differs",
         [](std::vector<uint8_t>& a, const ZipWriterRecord& r) { a[r.localOffset + 14] ^= 1; }},
        {"unknown method in both headers",
         [](std::vector<uint8_t>& a, const ZipWriterRecord& r) {
             // Changed in the local header (+8) and in the central one (+10) alike, so the two
             // still agree and the method itself is what must be refused. The case "local method
             // differs" covers a disagreement.
             a[r.localOffset + 8] = 12;
             a[r.centralOffset + 10] = 12;
         }},
    };
    for (const Case& c : cases) {
        CZipWriter writer;
        const ZipWriterRecord rec = writer.Add(FileItem("item.bin", data));
        std::vector<uint8_t> archive = writer.Finish();
        // Taken from the writer after Finish: the central directory lies behind all items, so an
        // entry's place in it is not settled when Add returns.
        c.damage(archive, writer.Records()[0]);
        (void)rec;
        CTempFolder tmp;
        Outcome o = Unzip(archive, tmp.Path());
        EXPECT_FALSE(o.ok) << c.what;
        EXPECT_EQ(UNZIP_ERR_DATA, o.error) << c.what;
    }
}

// A central entry that cannot be read (its signature damaged, or no name at all) is damage:
// the items before it stay, and nothing is made for it, least of all a file named after the
// folder itself.
TEST(UnzipFromMemory, DamagedCentralEntryIsErrDataAfterTheItemsBeforeIt) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&, const ZipWriterRecord&)> damage;
    } cases[] = {
        {"signature", [](std::vector<uint8_t>& a, const ZipWriterRecord& r) { a[r.centralOffset] = 'X'; }},
        {"name length 0 in both headers",
         [](std::vector<uint8_t>& a, const ZipWriterRecord& r) {
             // The name's bytes then count as the extra field: the entry still parses.
             a[r.centralOffset + 28] = 0;
             // 5 is the length of "b.txt". Name and extra field together keep their size, so the
             // entry after this one is still found where it was. In the local header the same two
             // lengths stand at +26 and +28.
             a[r.centralOffset + 30] = 5;
             a[r.localOffset + 26] = 0;
             a[r.localOffset + 28] = 5;
         }},
    };
    for (const Case& c : cases) {
        CZipWriter writer;
        writer.Add(FileItem("a.txt", "alpha"));
        writer.Add(FileItem("b.txt", "bravo"));
        writer.Add(FileItem("c.txt", "charlie"));
        std::vector<uint8_t> archive = writer.Finish();
        // Record 1 is b.txt, the middle item: a.txt must stay, and c.txt must not be reached.
        c.damage(archive, writer.Records()[1]);
        CTempFolder tmp;
        const std::wstring target = tmp / L"target";
        Outcome o = Unzip(archive, target);
        EXPECT_FALSE(o.ok) << c.what;
        EXPECT_EQ(UNZIP_ERR_DATA, o.error) << c.what;
        // Lists the parent of the target, so that a file put beside the folder would show up too.
        EXPECT_EQ(std::set<std::wstring>({L"target\\", L"target\\a.txt"}), ListTree(tmp.Path())) << c.what;
    }
}

TEST(UnzipFromMemory, ItemsNeverLandOutsideTheFolder) {
    // Drive letters, leading separators and ".." steps must vanish, and what is left lands below
    // the folder: "/abs/x.txt" becomes abs\x.txt there. Both kinds of slash are tried, as either
    // separates folders on Windows.
    struct Case {
        const char* stored;
        const wchar_t* lands;  // relative to the folder
    } cases[] = {
        {"dir/../file.txt", L"file.txt"},
        {"/abs/x.txt", L"abs\\x.txt"},
        {"C:x.txt", L"x.txt"},
        {"../up1.txt", L"up1.txt"},
        {"..\\up2.txt", L"up2.txt"},
        {"C:../up3.txt", L"up3.txt"},
        {"C:\\..\\up4.txt", L"up4.txt"},
        {"./../up5.txt", L"up5.txt"},
        {"a/../../up6.txt", L"up6.txt"},
        {"../../../../../up7.txt", L"up7.txt"},
        {"\\\\server\\share\\unc.txt", L"server\\share\\unc.txt"},
        {"k/./../../up8.txt", L"up8.txt"},
        {".. /up9.txt", L"up9.txt"},
    };
    std::vector<ZipWriterItem> items;
    // Each file holds its own stored name, and no two cases land in the same place, so a wrong or
    // overwritten file shows up as a content mismatch.
    for (const Case& c : cases) items.push_back(FileItem(c.stored, std::string(c.stored)));
    CTempFolder tmp;
    // Two levels below the temporary folder, so an item that climbs one or two steps is still
    // inside the tree listed below. One that climbs further would be missing from its expected
    // place.
    const std::wstring target = tmp / L"in\\target";
    Outcome o = Unzip(Pack(items), target);
    ASSERT_TRUE(o.ok) << o.error;
    for (const Case& c : cases) {
        EXPECT_EQ(Bytes(c.stored), FileBytes(target + L"\\" + c.lands)) << c.stored;
    }
    // Nothing next to or above the folder.
    std::set<std::wstring> outside;
    // rfind with position 0 tests for a prefix. The target's own entry "in\target\" has that
    // prefix too, which leaves only "in\" outside.
    for (const auto& p : ListTree(tmp.Path()))
        if (p.rfind(L"in\\target\\", 0) != 0) outside.insert(p);
    EXPECT_EQ(std::set<std::wstring>({L"in\\"}), outside);
}

TEST(UnzipFromMemory, NamesThatSanitiseToNothingStayInside) {
    // A folder item whose name reduces to nothing leaves nothing to create and counts as success;
    // a file item in the same position has no name to be written under and fails.
    struct Case {
        const char* stored;
        bool directory;
        bool ok;
    } cases[] = {
        {"..", false, false},  // no file name is left: the file cannot be created
        {"../", true, true},  {"..", true, true}, {"./..", false, false}, {"C:", false, false},
    };
    for (const Case& c : cases) {
        CTempFolder tmp;
        const std::wstring target = tmp / L"target";
        // The ".." listed as a directory has no trailing slash, so the 0x10 that DirItem sets is
        // what marks it as a folder.
        Outcome o = Unzip(Pack({c.directory ? DirItem(c.stored) : FileItem(c.stored, "escape")}), target);
        EXPECT_EQ(c.ok, o.ok) << c.stored;
        if (!c.ok) {
            EXPECT_EQ(UNZIP_ERR_CREATE_FILE, o.error) << c.stored;
        }
        // In every case the target folder is made, and nothing is put inside or beside it.
        EXPECT_EQ(std::set<std::wstring>({L"target\\"}), ListTree(tmp.Path())) << c.stored;
    }
}

TEST(UnzipFromMemory, AttributesFollowTheHostSystem) {
    // The host number says how to read extAttr: 0 (FAT), 11 (NTFS) and 14 (VFAT) keep DOS bits in
    // the low byte, 3 (Unix) a file mode in the upper 16 bits. Mode 0100444 has no write
    // permission and so becomes read-only. In the last case the low 0x03 would mean read-only and
    // hidden, but on a Unix entry it must be ignored.
    struct Case {
        const char* name;
        uint16_t host;
        uint32_t extAttr;
        DWORD expected;  // the attributes that matter here
    } cases[] = {
        {"ntfs-archive", 11, 0x20, FILE_ATTRIBUTE_ARCHIVE},
        {"ntfs-readonly", 11, 0x21, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},
        {"ntfs-hidden", 11, 0x22, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
        {"fat-readonly", 0, 0x01, FILE_ATTRIBUTE_READONLY},
        {"vfat-plain", 14, 0x00, 0},
        {"unix-writable", 3, 0100644u << 16, FILE_ATTRIBUTE_ARCHIVE},
        {"unix-readonly", 3, 0100444u << 16, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},
        {"unix-ignores-dos-bits", 3, (0100644u << 16) | 0x03, FILE_ATTRIBUTE_ARCHIVE},
    };
    std::vector<ZipWriterItem> items;
    for (const Case& c : cases) {
        ZipWriterItem item = FileItem(c.name, c.name);
        // The host goes into the high byte and the zip version, 2.0 written as 20, into the low
        // one: host 11 gives 0x0B14.
        item.madeBy = uint16_t((c.host << 8) | 20);
        item.extAttr = c.extAttr;
        items.push_back(item);
    }
    ZipWriterItem unixDir = DirItem("unix-dir/");
    unixDir.madeBy = (3 << 8) | 20;
    // Octal 040755 is the Unix mode of a folder, and 0x10 in the low byte is the DOS directory
    // bit.
    unixDir.extAttr = (040755u << 16) | 0x10;
    items.push_back(unixDir);
    CTempFolder tmp;
    Outcome o = Unzip(Pack(items), tmp.Path());
    ASSERT_TRUE(o.ok) << o.error;
    // On disk: the bits a file system keeps apart from the archive bit, which new files get anyway.
    const DWORD mask = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    // The archive is also opened with the reader itself, where the translated attributes can be
    // compared exactly, archive bit included; the check on disk has to mask that bit out.
    std::vector<uint8_t> archive = Pack(items);
    CZipHandle zip(OpenZipFromMemory(archive.data(), uint32_t(archive.size()), nullptr));
    ASSERT_TRUE(zip);
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        ZIPENTRY ze;
        ASSERT_EQ(ZR_OK, GetZipItem(zip.Get(), int(i), &ze));
        EXPECT_EQ(cases[i].expected, ze.attr) << cases[i].name;
    }
    ZIPENTRY dirEntry;
    // The folder was added last, so its index is the number of items less one. The items before it
    // have the same indexes as the cases.
    ASSERT_EQ(ZR_OK, GetZipItem(zip.Get(), int(items.size() - 1), &dirEntry));
    EXPECT_EQ(uint32_t(ZIP_ATTR_DIRECTORY | ZIP_ATTR_ARCHIVE), dirEntry.attr);
    for (const Case& c : cases) {
        // Widened character by character, which is enough because the names are plain ASCII.
        std::string n = c.name;
        DWORD attr = GetFileAttributesW((tmp / std::wstring(n.begin(), n.end())).c_str());
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, attr) << c.name;
        EXPECT_EQ(c.expected & mask, attr & mask) << c.name;
    }
    EXPECT_TRUE(GetFileAttributesW((tmp / L"unix-dir").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(UnzipFromMemory, CrcMismatchIsReportedNotInstalledAsGood) {
    const std::vector<uint8_t> data = ProgramLikeData(50000, 21);
    // A stored item has no stream that could break, and a deflated one is given an intact stream,
    // so in both rounds the checksum alone can reveal the fault.
    for (auto method : {ZipWriterItem::Stored, ZipWriterItem::Deflated}) {
        ZipWriterItem item = FileItem("flipped.bin", data);
        item.method = method;
        CZipWriter writer;
        ZipWriterRecord rec = writer.Add(item);
        std::vector<uint8_t> archive = writer.Finish();
        if (method == ZipWriterItem::Stored)
            archive[rec.dataOffset + 30000] ^= 0x10;  // silent damage
        else {
            // Same stream, wrong checksum in both headers.
            archive[rec.localOffset + 14] ^= 0x10;
            // The CRC stands at +14 in the local header and at +16 in the central one. Both get
            // the same flip; with one changed, the test would meet the disagreement between the
            // headers instead of the comparison with the data.
            archive[writer.Records()[0].centralOffset + 16] ^= 0x10;
        }
        CTempFolder tmp;
        Outcome o = Unzip(archive, tmp.Path());
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(UNZIP_ERR_DATA, o.error);
    }
}
