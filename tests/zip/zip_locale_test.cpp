// Names and times that depend on the system's settings. CTest runs this program with the
// Chinese code page (936) and in the UTC+8 time zone (no daylight saving), so that a
// conversion that copies bytes as characters, uses another code page or leaves a local time
// as UTC gives another result than the literals here.
#include <gtest/gtest.h>

#include "install/UnzipPackage.h"
#include "zip/ZipReader.h"
#include "ZipTestSupport.h"

TEST(ZipLocale, TheProgramRunsWithTheChineseCodePageInUtcPlus8) {
    ASSERT_EQ(936u, ::GetACP()) << "the test's locale settings did not reach the program";
    TIME_ZONE_INFORMATION tz;
    const DWORD kind = ::GetTimeZoneInformation(&tz);
    ASSERT_NE(TIME_ZONE_ID_INVALID, kind);
    EXPECT_EQ(-480, tz.Bias) << "the test's time zone did not reach the program";
}

TEST(ZipLocale, NamesWithoutTheUtf8FlagAreReadInTheAnsiCodePage) {
    struct Case {
        const char* stored;  // GBK bytes, as a Chinese system's packer writes them
        const wchar_t* lands;
    } cases[] = {
        {"\xb0\xb2\xd7\xb0.txt", L"\u5b89\u88c5.txt"},                                 // 安装.txt
        {"\xc7\xfd\xb6\xaf/\xce\xc4\xbc\xfe.sys", L"\u9a71\u52a8\\\u6587\u4ef6.sys"},  // 驱动/文件.sys
        {"ascii-only.dat", L"ascii-only.dat"},
    };
    std::vector<ZipWriterItem> items;
    for (const Case& c : cases) items.push_back(FileItem(c.stored, std::string(c.stored)));
    const std::vector<uint8_t> archive = Pack(items);
    CZipHandle zip(OpenZipFromMemory(archive.data(), uint32_t(archive.size()), nullptr));
    ASSERT_TRUE(zip);
    for (int i = 0; i < int(sizeof(cases) / sizeof(cases[0])); ++i) {
        ZIPENTRY ze;
        ASSERT_EQ(ZR_OK, GetZipItem(zip.Get(), i, &ze));
        std::wstring name = ze.name;
        for (auto& ch : name)
            if (ch == L'/') ch = L'\\';
        EXPECT_EQ(std::wstring(cases[i].lands), name) << cases[i].stored;
    }
    CTempFolder tmp;
    const Outcome o = Unzip(archive, tmp.Path());
    ASSERT_TRUE(o.ok) << o.error;
    for (const Case& c : cases) EXPECT_EQ(Bytes(c.stored), FileBytes(tmp / c.lands)) << c.stored;
}

TEST(ZipLocale, TimesComeFromTheLocalUtBlockOrTheLocalDosFields) {
    const int32_t m = 1600000000, a = 1650000000, c = 1500000000;
    const uint16_t dosDate = (35 << 9) | (6 << 5) | 15;    // 2015-06-15
    const uint16_t dosTime = (13 << 11) | (45 << 5) | 21;  // 13:45:42
    const uint64_t dos = 130788207420000000ull;            // 2015-06-15 05:45:42 UTC
    // The same instants as FILETIME values: 2020-09-13 12:26:40, 2022-04-15 05:20:00 and
    // 2017-07-14 02:40:00 UTC.
    const uint64_t um = 132444736000000000ull, ua = 132944736000000000ull, uc = 131444736000000000ull;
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
         {},
         uc,
         ua,
         um},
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
