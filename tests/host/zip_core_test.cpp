// The archive reader's portable core, natively: name sanitising, the directory search with
// bytes in front, attributes, "UT" blocks, and item data for every kind of member.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "zip/ZipFormat.h"
#include "zip/ZipName.h"
#include "zip/ZipReader.h"
#include "ZipWriter.h"

namespace {

ZipWriterItem Item(const std::string& name, std::vector<uint8_t> data) {
    ZipWriterItem item;
    item.name = name;
    item.data = std::move(data);
    return item;
}

ZipString U(const std::string& s) { return ZipString(s.begin(), s.end()); }
std::string N(const ZipString& s) { return std::string(s.begin(), s.end()); }
// Bytes as this build's code page gives them: one character each.
ZipString Latin1(const std::string& s) {
    ZipString out;
    // Going through unsigned char stops sign extension where char is signed: byte 0xC3 becomes
    // character 0xC3, not a value with its upper bits set.
    for (unsigned char c : s) out.push_back(ZipChar(c));
    return out;
}

// Gives the same bytes for the same seed, by a xorshift generator with no shared state. About
// three in four are letters and the rest arbitrary, so deflate can shorten the data but not to
// almost nothing.
std::vector<uint8_t> Data(size_t n, uint32_t seed) {
    std::vector<uint8_t> out(n);
    // Xorshift never leaves zero, so the low bit is set to start elsewhere. Seeds 2 and 3
    // therefore give the same bytes.
    uint32_t x = seed | 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = (x & 3) ? uint8_t("abcdefgh"[x % 8]) : uint8_t(x >> 24);
    }
    return out;
}

}  // namespace

// A climb drops everything before it, not one level: a/b/..\c gives c, not a/c. Both slashes
// separate, but those kept stay as stored. Drive prefixes and leading slashes go, repeatedly if
// need be, as in C:/C:/x. A space after the two dots does not hide a climb, while ...txt and
// .hidden are ordinary names.
TEST(SanitiseZipName, GivesRelativeNamesInsideTheFolder) {
    struct Case {
        const char* stored;
        const char* expected;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"dir/sub/file.txt", "dir/sub/file.txt"},
        {"dir/../file.txt", "file.txt"},
        {"dir\\..\\file.txt", "file.txt"},
        {"a/b/..\\c", "c"},
        {"/abs/x.txt", "abs/x.txt"},
        {"\\\\server\\share\\x", "server\\share\\x"},
        {"C:x.txt", "x.txt"},
        {"C:\\win\\x.txt", "win\\x.txt"},
        {"C:/C:/x", "x"},
        {"../x", "x"},
        {"..\\x", "x"},
        {"C:../x", "x"},
        {"../../../etc/passwd", "etc/passwd"},
        {"..", ""},
        {"../", ""},
        {"./..", ""},
        {"./../x", "x"},
        {"a/./../../x", "x"},
        {".. /x", "x"},
        {"a/..", "a/.."},  // ends at the folder itself: not above it
        {"...txt", "...txt"},
        {"a/.hidden", "a/.hidden"},
        {"dir/", "dir/"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, N(SanitiseZipName(U(c.stored)))) << c.stored;
}

TEST(SanitiseZipName, CutsAtNulAndAt259Characters) {
    ZipString withNul = U("a/b.txt");
    // The NUL ends the name before any climb is looked for. Were the text behind it still
    // considered, the parent steps would drop a/b.txt and leave x.
    withNul += ZipChar(0);
    withNul += U("/../../x");
    EXPECT_EQ("a/b.txt", N(SanitiseZipName(withNul)));
    EXPECT_EQ(259u, SanitiseZipName(U(std::string(300, 'n'))).size());
    // A name that only climbs once cut at its limit is still kept inside.
    std::string dots;
    while (dots.size() < 257) dots += "./";
    // The loop stops at 258 characters, 129 times "./", so the name is now 261 long and the limit
    // of 259 falls inside this last part. Uncut, ..x is an ordinary name.
    dots += "..x";
    ZipString cut = SanitiseZipName(U(dots));
    EXPECT_EQ(ZipString::npos, cut.find(U("..")));
}

// Hosts 3 and 19 are judged by the Unix mode in the upper 16 bits, the others by the DOS bits in
// the low byte. The owner's write bit decides read-only: 0100644 gives 0x20, 0100444 gives 0x21. A
// directory adds 0x10, so 0x40000000, mode 040000 with no write bit, gives 0x31, while 0x00800000
// is mode 0200 and gives 0x20.
TEST(ZipFormat, AttributesByHostSystem) {
    struct Case {
        uint16_t host;
        uint32_t ext;
        uint32_t expected;
    } cases[] = {
        {0, 0x21, 0x21},           {0, 0x16, 0x16},           {7, 0x01, 0x01},
        {11, 0x20, 0x20},          {11, 0xff, 0x37},          {14, 0x10, 0x10},
        {3, 0100644u << 16, 0x20}, {3, 0100444u << 16, 0x21}, {3, (040755u << 16) | 0x10, 0x30},
        {3, 0x40000000, 0x31},     {19, 0x00800000, 0x20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, zipfmt::MapAttributes(uint16_t((c.host << 8) | 20), c.ext))
            << c.host << " " << c.ext;
}

TEST(ZipFormat, UnixTimesFromTheFirstUtBlock) {
    std::vector<uint8_t> other = {0x0a, 0x00, 0x02, 0x00, 9, 9};
    // The first argument is a set of bits for the times present: 1 for modification, 2 for access,
    // 4 for creation. So 7 is all three and 6 leaves out the first.
    std::vector<uint8_t> full = ZipUnixTimeExtra(7, 100, 200, 300);
    std::vector<uint8_t> twoBlocks = other;
    twoBlocks.insert(twoBlocks.end(), full.begin(), full.end());
    std::vector<uint8_t> second = ZipUnixTimeExtra(7, 1, 2, 3);
    // Only modification is marked here. A reader that merged blocks would take access and creation
    // from the second one, but the table expects them absent.
    std::vector<uint8_t> first = ZipUnixTimeExtra(1, 50, 0, 0);
    first.insert(first.end(), second.begin(), second.end());
    // The header still claims the full length, and the whole block is then passed over: even the
    // modification time, whose bytes are intact, must not be reported.
    std::vector<uint8_t> truncated(full.begin(), full.end() - 2);  // block longer than the field
    struct Case {
        const char* what;
        std::vector<uint8_t> extra;
        // Which times must be reported as present. In the short block the flags announce three
        // times but only two are written, so c is false and the first two still count.
        bool m, a, c;
        int32_t mv, av, cv;
    } cases[] = {
        {"all three", full, true, true, true, 100, 200, 300},
        {"after another block", twoBlocks, true, true, true, 100, 200, 300},
        {"first block wins", first, true, false, false, 50, 0, 0},
        {"short block", ZipUnixTimeExtra(7, 100, 200, 300, 2), true, true, false, 100, 200, 0},
        {"access and creation", ZipUnixTimeExtra(6, 0, 200, 300), false, true, true, 0, 200, 300},
        {"negative seconds", ZipUnixTimeExtra(1, -86400, 0, 0), true, false, false, -86400, 0, 0},
        {"block longer than the field", truncated, false, false, false, 0, 0, 0},
        {"none", other, false, false, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        zipfmt::UnixTimes t;
        zipfmt::ReadUnixTimes(c.extra.data(), uint32_t(c.extra.size()), t);
        EXPECT_EQ(c.m, t.hasModify) << c.what;
        EXPECT_EQ(c.a, t.hasAccess) << c.what;
        EXPECT_EQ(c.c, t.hasCreate) << c.what;
        if (c.m) {
            EXPECT_EQ(c.mv, t.modify) << c.what;
        }
        if (c.a) {
            EXPECT_EQ(c.av, t.access) << c.what;
        }
        if (c.c) {
            EXPECT_EQ(c.cv, t.create) << c.what;
        }
    }
    // FILETIME counts steps of 100 ns from 1601, so Unix time 0 is this constant and each second
    // adds 10,000,000.
    EXPECT_EQ(116444736000000000ULL, zipfmt::UnixToFileTime(0));
    EXPECT_EQ(116444736000000000ULL + 10000000ULL * 1600000000ULL, zipfmt::UnixToFileTime(1600000000));
}

TEST(ZipFormat, DirectoryFoundBehindLeadingBytes) {
    CZipWriter writer;
    writer.Add(Item("x.txt", {'x'}));
    std::vector<uint8_t> archive = writer.Finish("a comment");
    // Offsets stored in the archive count from its own start, so the bytes in front must come out
    // as shift. 70000 is more than 64 KiB, which shows that the search range is measured from the
    // end.
    for (size_t prefix : {size_t(0), size_t(1), size_t(70000)}) {
        std::vector<uint8_t> block(prefix, 'P');
        block.insert(block.end(), archive.begin(), archive.end());
        zipfmt::Directory dir;
        ASSERT_TRUE(zipfmt::FindDirectory(block.data(), uint32_t(block.size()), dir)) << prefix;
        EXPECT_EQ(prefix, dir.shift);
        EXPECT_EQ(1u, dir.count);
        // The directory ends where the end record begins: 22 bytes for the fixed record and 9 for
        // the text "a comment" come off the block's size.
        EXPECT_EQ(block.size() - 22 - 9, dir.cdEnd);
    }
    // The end record is looked for only within the last 64 KiB.
    std::vector<uint8_t> far = archive;
    // Takes off the comment and its two-byte length, writes a length of zero and puts 65536 bytes
    // behind. The record then starts 65558 bytes before the end, out of the search's reach.
    far.resize(far.size() - 9 - 2);
    far.push_back(0);
    far.push_back(0);
    far.insert(far.end(), 65536, 'z');
    zipfmt::Directory dir;
    EXPECT_FALSE(zipfmt::FindDirectory(far.data(), uint32_t(far.size()), dir));
}

TEST(ZipReader, ReadsEveryKindOfMember) {
    const std::vector<uint8_t> big = Data(100000, 1), small = Data(10, 2);
    struct Case {
        const char* name;
        ZipWriterItem::Method method;
        bool encrypt, descriptor;
        std::vector<uint8_t> data;
    } cases[] = {
        {"stored", ZipWriterItem::Stored, false, false, big},
        {"deflated", ZipWriterItem::Deflated, false, false, big},
        {"stored-encrypted", ZipWriterItem::Stored, true, false, big},
        {"deflated-encrypted", ZipWriterItem::Deflated, true, false, big},
        {"deflated-encrypted-descriptor", ZipWriterItem::Deflated, true, true, big},
        {"stored-descriptor", ZipWriterItem::Stored, false, true, small},
        {"empty-deflated", ZipWriterItem::Deflated, false, false, {}},
        {"empty-encrypted", ZipWriterItem::Stored, true, true, {}},
    };
    CZipWriter writer;
    for (const Case& c : cases) {
        ZipWriterItem item;
        item.name = c.name;
        item.data = c.data;
        item.method = c.method;
        item.encrypt = c.encrypt;
        item.password = "s3cret";
        item.dataDescriptor = c.descriptor;
        writer.Add(item);
    }
    std::vector<uint8_t> archive = writer.Finish();
    CZipHandle zip(OpenZipFromMemory(archive.data(), uint32_t(archive.size()), "s3cret"));
    ASSERT_TRUE(zip);
    int i = 0;
    for (const Case& c : cases) {
        ZIPENTRY ze;
        ASSERT_EQ(ZR_OK, GetZipItem(zip.Get(), i, &ze)) << c.name;
        EXPECT_EQ(c.name, N(ze.name));
        EXPECT_EQ(int32_t(c.data.size()), ze.unc_size) << c.name;
        std::vector<unsigned char> out;
        EXPECT_EQ(ZR_OK, ReadZipItem(zip.Get(), i, out)) << c.name;
        EXPECT_EQ(c.data, out) << c.name;
        ++i;
    }
}

TEST(ZipReader, OpenRejectsBrokenEndRecords) {
    CZipWriter writer;
    writer.Add(Item("a", {'1'}));
    const std::vector<uint8_t> good = writer.Finish();
    // Finish was given no comment, so the end record is the last 22 bytes, and the offsets below
    // count from it.
    const size_t end = good.size() - 22;
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    } cases[] = {{"disk number", end + 4, 1},          {"directory disk", end + 6, 2},
                 {"count on this disk", end + 8, 3},   {"directory size", end + 12, 0xff},
                 {"directory offset", end + 17, 0x10}, {"first entry signature", end - 47, 'X'}};
    // Each case changes one byte of a fresh copy, so a refusal is down to that field. At end + 17
    // lies the second byte of the offset, where 0x10 adds 4096, beyond this small archive. Going
    // back 47 bytes, a 46-byte entry plus its one-letter name, reaches the signature's first byte.
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        EXPECT_EQ(nullptr, OpenZipFromMemory(bad.data(), uint32_t(bad.size()), nullptr)) << c.what;
    }
    EXPECT_EQ(nullptr, OpenZipFromMemory(good.data(), 21, nullptr));
    EXPECT_EQ(nullptr, OpenZipFromMemory(nullptr, 100, nullptr));
    CZipHandle ok(OpenZipFromMemory(good.data(), uint32_t(good.size()), nullptr));
    EXPECT_TRUE(ok);
}

// A deflated item whose tail compresses very well: once its last input is taken, the inflater
// still holds more than a chunk of output. Sizes of 16384 k + r bytes of zeros, deflated as
// other tools do (zlib's default level and memory level) and at our own settings.
TEST(ZipReader, DeflatedTailsThatCompressToAlmostNothingComeOutWhole) {
    int items = 0;
    for (int level : {6, 9}) {
        for (int k = 1; k <= 40; ++k) {
            for (uint32_t r : {1u, 160u, 1000u, 8000u}) {
                // k counts whole pieces of 16384 bytes and r adds a remainder, so the output never
                // ends on a piece boundary: k = 1 and r = 1 give 16385 bytes. Odd k stays all
                // zeros.
                std::vector<uint8_t> data(16384u * uint32_t(k) + r, 0);
                // Half of them with an incompressible head, so that the tail alone is the run.
                if (k % 2 == 0)
                    for (size_t i = 0; i < data.size() / 2; ++i) data[i] = uint8_t(i * 2654435761u >> 24);
                ZipWriterItem item = Item("z.bin", data);
                item.method = ZipWriterItem::Deflated;
                item.deflateLevel = level;
                item.deflateMemLevel = level == 6 ? 8 : 9;
                CZipWriter writer;
                writer.Add(item);
                std::vector<uint8_t> archive = writer.Finish();
                CZipHandle zip(OpenZipFromMemory(archive.data(), uint32_t(archive.size()), nullptr));
                ASSERT_TRUE(zip);
                std::vector<unsigned char> out;
                ASSERT_EQ(ZR_OK, ReadZipItem(zip.Get(), 0, out)) << data.size() << " bytes, level " << level;
                ASSERT_EQ(data.size(), out.size()) << "level " << level;
                EXPECT_TRUE(out == data) << data.size() << " bytes, level " << level;
                ++items;
            }
        }
    }
    // Two levels, 40 values of k and four of r make 320; a loop that ran short would otherwise
    // pass unnoticed.
    EXPECT_EQ(320, items);
}

// A deflate stream that really is cut short is still reported, wherever the cut falls.
TEST(ZipReader, DeflateStreamsCutShortAreReported) {
    std::vector<uint8_t> data(16384u * 7 + 1000, 0);
    for (size_t i = 0; i < data.size() / 2; ++i) data[i] = uint8_t(i * 2654435761u >> 24);
    const std::vector<uint8_t> whole = ZipDeflateRaw(data, 6, 8);
    // The cuts leave nothing, one byte, half, and all but the last eight bytes, so the inflater
    // runs out of input at the start, midway and just before the end.
    for (size_t keep : {size_t(0), size_t(1), whole.size() / 2, whole.size() - 8}) {
        ZipWriterItem item = Item("cut.bin", std::vector<uint8_t>(1, 0));
        item.method = ZipWriterItem::Stored;
        CZipWriter writer;
        // A stored member of the cut stream's bytes, then relabelled as deflated with the
        // whole item's size and checksum: the reader sees a deflate stream that ends early.
        item.data.assign(whole.begin(), whole.begin() + keep);
        writer.Add(item);
        std::vector<uint8_t> archive = writer.Finish();
        const ZipWriterRecord rec = writer.Records()[0];
        const uint32_t crc = uint32_t(crc32(0L, data.data(), uInt(data.size())));
        for (uint32_t at : {rec.localOffset, rec.centralOffset}) {
            // The same fields lie at different places in the two headers: the method at 8 or 10,
            // the checksum at 14 or 16. The uncompressed size follows 8 bytes after the checksum;
            // the compressed size between them is left alone, since it already gives the cut
            // length.
            const uint32_t method = at == rec.localOffset ? 8 : 10, sizes = at == rec.localOffset ? 14 : 16;
            archive[at + method] = 8;
            for (int b = 0; b < 4; ++b) {
                archive[at + sizes + b] = uint8_t(crc >> (8 * b));
                archive[at + sizes + 8 + b] = uint8_t(data.size() >> (8 * b));
            }
        }
        CZipHandle zip(OpenZipFromMemory(archive.data(), uint32_t(archive.size()), nullptr));
        ASSERT_TRUE(zip);
        std::vector<unsigned char> out;
        EXPECT_EQ(ZR_DATA, ReadZipItem(zip.Get(), 0, out)) << "cut after " << keep << " of " << whole.size();
        EXPECT_LT(out.size(), data.size());
    }
}

// A byte that cannot be decoded gives one U+FFFD and decoding resumes at the very next byte, so E4
// BD gives two and the x between 80 and FF survives. The literal with C0 AF is split before b
// because the hex escape would otherwise take b as another digit.
TEST(ZipUtf8ToUtf16, DecodesWellFormedTextAndReplacesEveryBadByte) {
    struct Case {
        const char* bytes;
        std::u16string want;
    } cases[] = {
        {"plain.txt", u"plain.txt"},
        {"caf\xC3\xA9", u"café"},
        {"\xE4\xBD\xBF\xE7\x94\xA8\xE8\xAF\xB4\xE6\x98\x8E.txt", u"使用说明.txt"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},              // a pair of surrogates
        {"a\xC0\xAF" "b", u"a\uFFFD\uFFFDb"},                // overlong "/": no way to smuggle a separator
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
        {"\xE4\xBD", u"\uFFFD\uFFFD"},                     // cut short at the end
        {"\x80x\xFF", u"\uFFFDx\uFFFD"},                   // bytes that cannot lead
    };
    for (const Case& c : cases)
        EXPECT_TRUE(ZipUtf8ToUtf16(c.bytes, std::strlen(c.bytes)) == ZipString(c.want.begin(), c.want.end()))
            << c.bytes;
}

// Which name an entry gets: UTF-8 when flagged, the Unicode Path field's when its CRC-32 matches
// the stored bytes, otherwise the stored bytes in the code page (1:1 in this build). The
// sanitising rules apply to the decoded name.
TEST(ZipReader, NamesByTheirMarks) {
    const std::string utf8 = "\xE6\x96\x87\xE6\xA1\xA3/\xE8\xAF\xB4\xE6\x98\x8E.txt";  // 文档/说明.txt
    const std::string gbk = "\xCE\xC4\xB5\xB5/\xCB\xB5\xC3\xF7.txt";                     // the same in GBK
    // Builds the extra field of a directory entry: a UT block, then a block with id 0x7075 holding
    // the byte 1, a CRC-32 of the stored name, and the UTF-8 name. A crcDelta of 1 makes the
    // checksum disagree with the stored bytes, so the field no longer belongs to them.
    auto unicodePath = [](const std::string& stored, const std::string& name, uint32_t crcDelta) {
        std::vector<uint8_t> body = {1};
        uint32_t crc = uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(stored.data()), uInt(stored.size()))) + crcDelta;
        for (int b = 0; b < 4; ++b) body.push_back(uint8_t(crc >> (8 * b)));
        body.insert(body.end(), name.begin(), name.end());
        std::vector<uint8_t> extra = {0x75, 0x70, uint8_t(body.size()), uint8_t(body.size() >> 8)};
        // A "UT" block in front: the field is found among others.
        std::vector<uint8_t> ut = ZipUnixTimeExtra(1, 1700000000, 0, 0);
        ut.insert(ut.end(), extra.begin(), extra.end());
        ut.insert(ut.end(), body.begin(), body.end());
        return ut;
    };
    const std::u16string wide = u"文档/说明.txt";
    const ZipString want(wide.begin(), wide.end());
    struct Case {
        const char* what;
        std::string stored;
        bool flag;
        std::vector<uint8_t> centralExtra;
        // The climbing cases expect the same name as the plain ones. Sanitising only the stored
        // bytes would miss a climb that exists just in the Unicode Path field.
        ZipString name;
    } cases[] = {
        {"flagged", utf8, true, {}, want},
        {"flagged, climbing", "../" + utf8, true, {}, want},
        {"Unicode Path", gbk, false, unicodePath(gbk, utf8, 0), want},
        {"stale Unicode Path", gbk, false, unicodePath(gbk, utf8, 1), Latin1(gbk)},
        {"Unicode Path of a climbing name", gbk, false, unicodePath(gbk, "../../" + utf8, 0), want},
        {"no mark", utf8, false, {}, Latin1(utf8)},
    };
    CZipWriter writer;
    for (const Case& c : cases) {
        ZipWriterItem item = Item(c.stored, {'x'});
        item.utf8Name = c.flag;
        item.centralExtra = c.centralExtra;
        writer.Add(item);
    }
    std::vector<uint8_t> archive = writer.Finish();
    CZipHandle zip(OpenZipFromMemory(archive.data(), uint32_t(archive.size()), nullptr));
    ASSERT_TRUE(zip);
    int i = 0;
    for (const Case& c : cases) {
        ZIPENTRY ze;
        ASSERT_EQ(ZR_OK, GetZipItem(zip.Get(), i++, &ze)) << c.what;
        EXPECT_TRUE(ZipString(ze.name) == c.name) << c.what;
    }
}
