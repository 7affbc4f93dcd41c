// The installer's extraction against real folders and files.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "install/UnzipPackage.h"
#include "zip/ZipReader.h"
#include "ZipTestSupport.h"

namespace {

struct Outcome {
    bool ok;
    long error;
};

Outcome Unzip(const std::vector<uint8_t>& archive, const std::wstring& folder, const char* password = nullptr) {
    CUnzipPackage unzip;
    long error = -1;  // left alone on success
    bool ok = unzip.UnzipFromMemory(archive.data(), DWORD(archive.size()), folder, error, password);
    return {ok, error};
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> FileBytes(const std::wstring& path) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(ReadFileBytes(path, out)) << "cannot read " << std::string(path.begin(), path.end());
    return out;
}

}  // namespace

TEST(UnzipFromMemory, NoDataIsErrorTwoAndTouchesNothing) {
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

TEST(UnzipFromMemory, ArchivesThatCannotBeOpenedAreErrorThree) {
    std::vector<uint8_t> good = Pack({FileItem("a.txt", "alpha"), FileItem("b.txt", "beta")});
    const size_t end = good.size() - 22;  // the end record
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
        {"cut inside the central directory", std::vector<uint8_t>(good.begin(), good.begin() + long(end) - 10)},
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
        EXPECT_TRUE(ListTree(tmp / L"out").empty()) << c.what;
    }
}

TEST(UnzipFromMemory, UnpacksTreeWithContents) {
    const std::vector<uint8_t> big = ProgramLikeData(300000, 3);  // many 16 KiB chunks
    const std::vector<uint8_t> noise = RandomData(70000, 5);      // stored: deflate does not pay
    ZipWriterItem stored = FileItem("bin/plain.dat", big);
    stored.method = ZipWriterItem::Stored;
    std::vector<uint8_t> archive = Pack({DirItem("bin/"), FileItem("bin/prog.exe", big), stored,
                                         FileItem("noise.bin", noise), FileItem("deep/er/still/readme.txt", "hello"),
                                         DirItem("empty/"), FileItem("zero.txt", std::vector<uint8_t>())});
    CTempFolder tmp;
    const std::wstring target = tmp / L"a\\b\\target";  // missing ancestors are created first
    Outcome o = Unzip(archive, target);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(-1, o.error);
    std::set<std::wstring> expected = {L"bin\\",   L"bin\\prog.exe", L"bin\\plain.dat", L"noise.bin",
                                       L"deep\\",  L"deep\\er\\",    L"deep\\er\\still\\",
                                       L"deep\\er\\still\\readme.txt", L"empty\\", L"zero.txt"};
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
    DWORD attr = GetFileAttributesW(target.c_str());
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attr);
    EXPECT_TRUE(attr & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(ListTree(target).empty());
}

TEST(UnzipFromMemory, BytesInFrontOfTheArchiveAreTolerated) {
    std::vector<uint8_t> archive = Pack({DirItem("d/"), FileItem("d/f.txt", "front matter"),
                                         FileItem("g.bin", ProgramLikeData(40000, 9))});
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
    WriteFile(h, "a much longer earlier content", 29, &done, nullptr);
    CloseHandle(h);
    for (int run = 0; run < 2; ++run) {
        Outcome o = Unzip(archive, tmp.Path());
        ASSERT_TRUE(o.ok) << "run " << run << ": " << o.error;
        EXPECT_EQ(Bytes("short"), FileBytes(tmp / L"f.txt"));
        EXPECT_EQ(Bytes("second file"), FileBytes(tmp / L"sub\\g.txt"));
    }
}

TEST(UnzipFromMemory, TargetHeldOpenWithoutSharingIsError512) {
    std::vector<uint8_t> archive =
        Pack({FileItem("1.txt", "first"), FileItem("2.txt", "second"), FileItem("3.txt", "third")});
    CTempFolder tmp;
    HANDLE held = CreateFileW((tmp / L"2.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    Outcome o = Unzip(archive, tmp.Path());
    CloseHandle(held);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(UNZIP_ERR_CREATE_FILE, o.error);
    EXPECT_EQ(Bytes("first"), FileBytes(tmp / L"1.txt"));  // earlier items stay
    EXPECT_TRUE(FileBytes(tmp / L"2.txt").empty());          // the held file is not touched
    EXPECT_FALSE(FileExists(tmp / L"3.txt"));                // later items are not reached
}

TEST(UnzipFromMemory, ExistingReadOnlyOrHiddenFileIsError512) {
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
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD done;
        WriteFile(h, "old", 3, &done, nullptr);
        CloseHandle(h);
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
    CloseHandle(h);
    Outcome dirsOnly = Unzip(Pack({DirItem("a/"), DirItem("b/c/")}), blocker + L"\\sub");
    EXPECT_TRUE(dirsOnly.ok) << dirsOnly.error;
    Outcome withFile = Unzip(Pack({DirItem("a/"), FileItem("a/f.txt", "x")}), blocker + L"\\sub");
    EXPECT_FALSE(withFile.ok);
    EXPECT_EQ(UNZIP_ERR_CREATE_FILE, withFile.error);
}

TEST(UnzipFromMemory, FailedWriteIsError1024) {
    // Wine maps the Unix root to Z:, so a "file" can be the device that is always full.
    HANDLE probe = CreateFileW(L"Z:\\dev\\full", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, probe) << "Z:\\dev\\full is missing";
    CloseHandle(probe);
    std::vector<uint8_t> archive = Pack({FileItem("full", ProgramLikeData(50000, 1))});
    Outcome o = Unzip(archive, L"Z:\\dev");
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(UNZIP_ERR_WRITE, o.error);
}

TEST(UnzipFromMemory, PasswordCheckFailureIsError4096) {
    ZipWriterItem secret = FileItem("s/secret.txt", ProgramLikeData(30000, 4));
    secret.encrypt = true;
    secret.password = "Pw12abcd";
    for (bool descriptor : {false, true}) {
        secret.dataDescriptor = descriptor;
        std::vector<uint8_t> archive = Pack({FileItem("plain.txt", "p"), secret});
        struct Case {
            const char* password;
            long error;  // 0: success
        } cases[] = {{"Pw12abcd", 0}, {"wrongpw1", UNZIP_ERR_PASSWORD}, {nullptr, UNZIP_ERR_PASSWORD}, {"", UNZIP_ERR_PASSWORD}};
        for (const Case& c : cases) {
            CTempFolder tmp;
            Outcome o = Unzip(archive, tmp.Path(), c.password);
            std::string what = std::string(c.password ? c.password : "(none)") + (descriptor ? " +descriptor" : "");
            if (c.error == 0) {
                ASSERT_TRUE(o.ok) << what << ": " << o.error;
                EXPECT_EQ(secret.data, FileBytes(tmp / L"s\\secret.txt")) << what;
            } else {
                EXPECT_FALSE(o.ok) << what;
                EXPECT_EQ(c.error, o.error) << what;
                EXPECT_EQ(Bytes("p"), FileBytes(tmp / L"plain.txt")) << what;
            }
        }
    }
}

TEST(UnzipFromMemory, DamagedDeflateStreamIsError83886080AndLeavesPartialFile) {
    const std::vector<uint8_t> data = ProgramLikeData(400000, 11);
    CZipWriter writer;
    writer.Add(FileItem("ok.txt", "fine"));
    const ZipWriterRecord rec = writer.Add(FileItem("broken.exe", data));
    writer.Add(FileItem("after.txt", "never"));
    std::vector<uint8_t> archive = writer.Finish();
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
    EXPECT_LT(partial.size(), data.size());
    // The chunks written before the damage are right (inflate may emit some wrong bytes just
    // before it notices the damage).
    ASSERT_GE(partial.size(), data.size() / 2);
    EXPECT_TRUE(std::equal(partial.begin(), partial.begin() + long(data.size() / 2), data.begin()));
    EXPECT_FALSE(FileExists(tmp / L"after.txt"));
}

TEST(UnzipFromMemory, UnreadableItemDataIsError83886080) {
    const std::vector<uint8_t> data = ProgramLikeData(20000, 2);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&, const ZipWriterRecord&)> damage;
    } cases[] = {
        {"stream cut short (sizes agree)",
         [](std::vector<uint8_t>& a, const ZipWriterRecord& r) {
             // A stored final block that claims to end early: the stream ends before the item.
             a[r.dataOffset] = 0x01;
             a[r.dataOffset + 1] = 0x05;
             a[r.dataOffset + 2] = 0x00;
             a[r.dataOffset + 3] = 0xfa;
             a[r.dataOffset + 4] = 0xff;
         }},
        {"local signature damaged", [](std::vector<uint8_t>& a, const ZipWriterRecord& r) { a[r.localOffset] = 'X'; }},
        {"local method differs", [](std::vector<uint8_t>& a, const ZipWriterRecord& r) { a[r.localOffset + 8] = 0; }},
        {"local CRC differs", [](std::vector<uint8_t>& a, const ZipWriterRecord& r) { a[r.localOffset + 14] ^= 1; }},
        {"unknown method in both headers",
         [](std::vector<uint8_t>& a, const ZipWriterRecord& r) {
             a[r.localOffset + 8] = 12;
             a[r.centralOffset + 10] = 12;
         }},
    };
    for (const Case& c : cases) {
        CZipWriter writer;
        const ZipWriterRecord rec = writer.Add(FileItem("item.bin", data));
        std::vector<uint8_t> archive = writer.Finish();
        c.damage(archive, writer.Records()[0]);
        (void)rec;
        CTempFolder tmp;
        Outcome o = Unzip(archive, tmp.Path());
        EXPECT_FALSE(o.ok) << c.what;
        EXPECT_EQ(UNZIP_ERR_DATA, o.error) << c.what;
    }
}

TEST(UnzipFromMemory, ItemsNeverLandOutsideTheFolder) {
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
    for (const Case& c : cases) items.push_back(FileItem(c.stored, std::string(c.stored)));
    CTempFolder tmp;
    const std::wstring target = tmp / L"in\\target";
    Outcome o = Unzip(Pack(items), target);
    ASSERT_TRUE(o.ok) << o.error;
    for (const Case& c : cases) {
        EXPECT_EQ(Bytes(c.stored), FileBytes(target + L"\\" + c.lands)) << c.stored;
    }
    // Nothing next to or above the folder.
    std::set<std::wstring> outside;
    for (const auto& p : ListTree(tmp.Path()))
        if (p.rfind(L"in\\target\\", 0) != 0) outside.insert(p);
    EXPECT_EQ(std::set<std::wstring>({L"in\\"}), outside);
}

TEST(UnzipFromMemory, NamesThatSanitiseToNothingStayInside) {
    struct Case {
        const char* stored;
        bool directory;
        bool ok;
    } cases[] = {
        {"..", false, false},  // no file name is left: the file cannot be created
        {"../", true, true},
        {"..", true, true},
        {"./..", false, false},
        {"C:", false, false},
    };
    for (const Case& c : cases) {
        CTempFolder tmp;
        const std::wstring target = tmp / L"target";
        Outcome o = Unzip(Pack({c.directory ? DirItem(c.stored) : FileItem(c.stored, "escape")}), target);
        EXPECT_EQ(c.ok, o.ok) << c.stored;
        if (!c.ok) {
            EXPECT_EQ(UNZIP_ERR_CREATE_FILE, o.error) << c.stored;
        }
        EXPECT_EQ(std::set<std::wstring>({L"target\\"}), ListTree(tmp.Path())) << c.stored;
    }
}

TEST(UnzipFromMemory, AttributesFollowTheHostSystem) {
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
        item.madeBy = uint16_t((c.host << 8) | 20);
        item.extAttr = c.extAttr;
        items.push_back(item);
    }
    ZipWriterItem unixDir = DirItem("unix-dir/");
    unixDir.madeBy = (3 << 8) | 20;
    unixDir.extAttr = (040755u << 16) | 0x10;
    items.push_back(unixDir);
    CTempFolder tmp;
    Outcome o = Unzip(Pack(items), tmp.Path());
    ASSERT_TRUE(o.ok) << o.error;
    // On disk: the bits a file system keeps apart from the archive bit, which new files get anyway.
    const DWORD mask = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    std::vector<uint8_t> archive = Pack(items);
    CZipHandle zip(OpenZipFromMemory(archive.data(), uint32_t(archive.size()), nullptr));
    ASSERT_TRUE(zip);
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        ZIPENTRY ze;
        ASSERT_EQ(ZR_OK, GetZipItem(zip.Get(), int(i), &ze));
        EXPECT_EQ(cases[i].expected, ze.attr) << cases[i].name;
    }
    ZIPENTRY dirEntry;
    ASSERT_EQ(ZR_OK, GetZipItem(zip.Get(), int(items.size() - 1), &dirEntry));
    EXPECT_EQ(uint32_t(ZIP_ATTR_DIRECTORY | ZIP_ATTR_ARCHIVE), dirEntry.attr);
    for (const Case& c : cases) {
        std::string n = c.name;
        DWORD attr = GetFileAttributesW((tmp / std::wstring(n.begin(), n.end())).c_str());
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, attr) << c.name;
        EXPECT_EQ(c.expected & mask, attr & mask) << c.name;
    }
    EXPECT_TRUE(GetFileAttributesW((tmp / L"unix-dir").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(UnzipFromMemory, TimesComeFromTheLocalUtBlockOrTheDosFields) {
    const int32_t m = 1600000000, a = 1650000000, c = 1500000000;
    const uint16_t dosDate = (35 << 9) | (6 << 5) | 15;      // 2015-06-15
    const uint16_t dosTime = (13 << 11) | (45 << 5) | 21;     // 13:45:42
    SYSTEMTIME st = {2015, 6, 0, 15, 13, 45, 42, 0};
    FILETIME local, utc;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &local));
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
    const uint64_t dos = FileTimeValue(utc);
    const uint64_t um = UnixToFileTimeValue(m), ua = UnixToFileTimeValue(a), uc = UnixToFileTimeValue(c);
    struct Case {
        const char* name;
        std::vector<uint8_t> localExtra, centralExtra;
        uint64_t create, access, modify;
    } cases[] = {
        {"ut-all", ZipUnixTimeExtra(7, m, a, c), ZipUnixTimeExtra(7, m, a, c, 1), uc, ua, um},
        {"ut-modify-only", ZipUnixTimeExtra(1, m, 0, 0), {}, dos, dos, um},
        {"ut-access-create", ZipUnixTimeExtra(6, 0, a, c), {}, uc, ua, dos},
        {"ut-short-block", ZipUnixTimeExtra(7, m, a, c, 1), {}, dos, dos, um},
        {"ut-after-other-block",
         [&] {
             std::vector<uint8_t> v = {0x0a, 0x00, 0x04, 0x00, 1, 2, 3, 4};  // some other block first
             std::vector<uint8_t> ut = ZipUnixTimeExtra(7, m, a, c);
             v.insert(v.end(), ut.begin(), ut.end());
             return v;
         }(),
         {}, uc, ua, um},
        {"ut-central-only", {}, ZipUnixTimeExtra(7, m, a, c), dos, dos, dos},
        {"dos-only", {}, {}, dos, dos, dos},
        {"empty-with-ut", ZipUnixTimeExtra(7, m, a, c), {}, uc, ua, um},
    };
    std::vector<ZipWriterItem> items;
    for (const Case& k : cases) {
        ZipWriterItem item = FileItem(k.name, std::string(k.name) == "empty-with-ut" ? "" : k.name);
        item.dosDate = dosDate;
        item.dosTime = dosTime;
        item.localExtra = k.localExtra;
        item.centralExtra = k.centralExtra;
        items.push_back(item);
    }
    CTempFolder tmp;
    Outcome o = Unzip(Pack(items), tmp.Path());
    ASSERT_TRUE(o.ok) << o.error;
    std::vector<uint8_t> archive = Pack(items);
    CZipHandle zip(OpenZipFromMemory(archive.data(), uint32_t(archive.size()), nullptr));
    ASSERT_TRUE(zip);
    int index = 0;
    for (const Case& k : cases) {
        ZIPENTRY ze;
        EXPECT_EQ(ZR_OK, GetZipItem(zip.Get(), index++, &ze)) << k.name;
        EXPECT_EQ(k.modify, FileTimeValue(ze.mtime)) << k.name;
        EXPECT_EQ(k.access, FileTimeValue(ze.atime)) << k.name;
        EXPECT_EQ(k.create, FileTimeValue(ze.ctime)) << k.name;
        // On disk: Wine keeps no creation time of its own, so only these two can be read back.
        std::string n = k.name;
        uint64_t create, access, modify;
        ASSERT_TRUE(GetTimes(tmp / std::wstring(n.begin(), n.end()), create, access, modify)) << k.name;
        EXPECT_EQ(k.modify, modify) << k.name;
        EXPECT_EQ(k.access, access) << k.name;
    }
}

TEST(UnzipFromMemory, CrcMismatchIsReportedNotInstalledAsGood) {
    const std::vector<uint8_t> data = ProgramLikeData(50000, 21);
    for (auto method : {ZipWriterItem::Stored, ZipWriterItem::Deflated}) {
        ZipWriterItem item = FileItem("flipped.bin", data);
        item.method = method;
        CZipWriter writer;
        ZipWriterRecord rec = writer.Add(item);
        std::vector<uint8_t> archive = writer.Finish();
        if (method == ZipWriterItem::Stored) archive[rec.dataOffset + 30000] ^= 0x10;  // silent damage
        else {
            // Same stream, wrong checksum in both headers.
            archive[rec.localOffset + 14] ^= 0x10;
            archive[writer.Records()[0].centralOffset + 16] ^= 0x10;
        }
        CTempFolder tmp;
        Outcome o = Unzip(archive, tmp.Path());
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(UNZIP_ERR_DATA, o.error);
    }
}

// The reader's own operations, as the toolkit and the extraction use them.
// Which folders unpacking one item makes: a directory item every folder on its way, a file
// item only the base folder itself and what lies below it. Relative base folders (taken from
// the current directory) follow the same rules as absolute ones.
TEST(UnzipItemToFile, FoldersMadeForDirectoryAndFileItems) {
    struct Case {
        const char* what;
        bool relative;
        const wchar_t* base;      // below the test folder
        ZipWriterItem item;
        ZRESULT result;
        std::set<std::wstring> tree;  // below the test folder afterwards
    } cases[] = {
        {"directory item, missing parents", false, L"p\\q", DirItem("d/e/"), ZR_OK,
         {L"p\\", L"p\\q\\", L"p\\q\\d\\", L"p\\q\\d\\e\\"}},
        {"directory item, relative base", true, L"p\\q", DirItem("d/"), ZR_OK,
         {L"p\\", L"p\\q\\", L"p\\q\\d\\"}},
        {"file item, missing base", false, L"p", FileItem("d/e/f.txt", "x"), ZR_OK,
         {L"p\\", L"p\\d\\", L"p\\d\\e\\", L"p\\d\\e\\f.txt"}},
        {"file item, relative base", true, L"p", FileItem("d/f.txt", "x"), ZR_OK,
         {L"p\\", L"p\\d\\", L"p\\d\\f.txt"}},
        {"file item, base's parent missing", false, L"p\\q", FileItem("d/f.txt", "x"), ZR_NOFILE, {}},
        {"file item, relative base's parent missing", true, L"p\\q", FileItem("f.txt", "x"), ZR_NOFILE, {}},
    };
    wchar_t saved[MAX_PATH] = {};
    ASSERT_NE(0u, GetCurrentDirectoryW(MAX_PATH, saved));
    for (const Case& c : cases) {
        CTempFolder tmp;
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
        SetCurrentDirectoryW(saved);
    }
}

TEST(ZipReader, FindsAndReadsEncryptedMembersByPath) {
    std::vector<ZipWriterItem> items = {DirItem("bk/"), FileItem("bk/bg.png", RandomData(5000, 1)),
                                        FileItem("main.xml", "<Window size=\"1,1\"/>"), DirItem("btn/"),
                                        FileItem("btn/Close.png", ProgramLikeData(70000, 2))};
    for (auto& item : items) {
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
    ASSERT_EQ(ZR_OK, GetZipItem(zip.Get(), -1, &ze));
    EXPECT_EQ(5, ze.index);
    struct Case {
        const wchar_t* path;
        bool ignoreCase;
        int index;  // -1: not found
    } cases[] = {{L"bk/bg.png", false, 1},     {L"bk\\bg.png", false, 1},  {L"main.xml", false, 2},
                 {L"btn/close.png", true, 4},   {L"btn/close.png", false, -1}, {L"bk/", false, 0},
                 {L"missing.png", true, -1},    {L"bg.png", true, -1}};
    for (const Case& c : cases) {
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
    std::vector<unsigned char> small(5);
    uint32_t written = 0;
    EXPECT_EQ(ZR_MEMSIZE, UnzipItemToMemory(zip.Get(), index, small.data(), uint32_t(small.size()), &written));
    std::vector<unsigned char> exact(items[2].data.size());
    EXPECT_EQ(ZR_OK, UnzipItemToMemory(zip.Get(), index, exact.data(), uint32_t(exact.size()), &written));
    EXPECT_EQ(items[2].data, exact);
    EXPECT_EQ(exact.size(), written);

    CZipHandle wrong(OpenZipFromMemory(archive.data(), uint32_t(archive.size()), "skinPW98"));
    std::vector<unsigned char> data;
    EXPECT_EQ(ZR_PASSWORD, ReadZipItem(wrong.Get(), 1, data));
}

TEST(ZipReader, IndexesOutsideTheArchiveAreError65536) {
    std::vector<uint8_t> archive = Pack({FileItem("a", "1"), FileItem("b", "2")});
    CZipHandle zip(OpenZipFromMemory(archive.data(), uint32_t(archive.size()), nullptr));
    ASSERT_TRUE(zip);
    CTempFolder tmp;
    ASSERT_EQ(ZR_OK, SetZipBaseFolder(zip.Get(), tmp.Path().c_str()));
    ZIPENTRY ze;
    std::vector<unsigned char> data;
    for (int index : {-2, 2, 100}) {
        EXPECT_EQ(UNZIP_ERR_ARGS, GetZipItem(zip.Get(), index, &ze)) << index;
        EXPECT_EQ(UNZIP_ERR_ARGS, ReadZipItem(zip.Get(), index, data)) << index;
    }
    for (int index : {-1, 2, 7}) EXPECT_EQ(UNZIP_ERR_ARGS, UnzipItemToFile(zip.Get(), index, L"x")) << index;
    // Walking backwards restarts from the first entry and still finds the right item.
    for (int index : {1, 0, 1}) {
        ASSERT_EQ(ZR_OK, GetZipItem(zip.Get(), index, &ze));
        EXPECT_EQ(std::wstring(index == 0 ? L"a" : L"b"), std::wstring(ze.name));
        ASSERT_EQ(ZR_OK, ReadZipItem(zip.Get(), index, data));
        EXPECT_EQ(Bytes(index == 0 ? "1" : "2"), data);
    }
    EXPECT_TRUE(ListTree(tmp.Path()).empty());
}

TEST(ZipReader, LongBaseFolderIsRefusedNotCut) {
    std::vector<uint8_t> archive = Pack({FileItem("a", "1")});
    CZipHandle zip(OpenZipFromMemory(archive.data(), uint32_t(archive.size()), nullptr));
    ASSERT_TRUE(zip);
    EXPECT_EQ(ZR_OK, SetZipBaseFolder(zip.Get(), std::wstring(259, L'a').c_str()));
    EXPECT_EQ(ZR_ARGS, SetZipBaseFolder(zip.Get(), std::wstring(260, L'a').c_str()));
}

TEST(ZipReader, NamesFromTheAnsiCodePage) {
    // Bytes of the ANSI code page become their UTF-16 characters.
    const std::string stored = "caf\xe9/na\xefve.txt";
    wchar_t expected[64] = {};
    MultiByteToWideChar(CP_ACP, 0, stored.c_str(), -1, expected, 64);
    std::vector<uint8_t> archive = Pack({FileItem(stored, "accent")});
    CTempFolder tmp;
    Outcome o = Unzip(archive, tmp.Path());
    ASSERT_TRUE(o.ok) << o.error;
    std::wstring path = expected;
    for (auto& ch : path)
        if (ch == L'/') ch = L'\\';
    EXPECT_EQ(Bytes("accent"), FileBytes(tmp / path));
}
