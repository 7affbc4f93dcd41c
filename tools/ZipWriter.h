// Writes ZIP archives: stored or deflated members, traditional PKWARE encryption, data
// descriptors, any extra fields. Used by the build-time packer and by the tests, which also
// need archives that are wrong on purpose (the record of each member tells where its bytes are).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZipWriterItem {
    enum Method { Auto, Stored, Deflated };

    std::string name;                  // stored name bytes ("dir/file", "dir/")
    std::vector<uint8_t> data;         // uncompressed content
    Method method = Auto;              // Auto: deflated unless that does not make it smaller
    uint16_t madeBy = (11 << 8) | 20;  // host NTFS, version 2.0
    uint16_t versionNeeded = 20;
    uint32_t extAttr = 0x20;                      // archive
    uint16_t dosTime = 0x6000;                    // 12:00:00
    uint16_t dosDate = (20 << 9) | (1 << 5) | 1;  // 2000-01-01
    std::vector<uint8_t> localExtra;
    std::vector<uint8_t> centralExtra;
    bool encrypt = false;
    std::string password;
    bool dataDescriptor = false;
    bool utf8Name = false;  // general-purpose bit 11: the name's bytes are UTF-8
    int deflateLevel = 9;   // zlib's level and memory level; other tools use 6 and 8
    int deflateMemLevel = 9;
};

struct ZipWriterRecord {
    uint32_t localOffset = 0;
    uint32_t dataOffset = 0;  // first byte of the member's (possibly encrypted) data
    uint32_t compSize = 0;    // including the encryption header
    uint32_t uncSize = 0;
    uint32_t crc = 0;
    uint16_t method = 0;
    uint32_t centralOffset = 0;  // offset of its central entry once Finish has run
};

// A member's data as it is stored, made before it is added (on another thread, or by another
// deflater): method 0 or 8, the CRC-32 and size of the uncompressed data, the stored bytes.
struct ZipWriterBody {
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t uncSize = 0;
    std::vector<uint8_t> bytes;
};

// The body that Add makes of an item by itself: zlib's deflate at the item's level, stored when
// that does not make it smaller (method Auto).
ZipWriterBody ZipMakeBody(const ZipWriterItem& item);

class CZipWriter {
public:
    const ZipWriterRecord& Add(const ZipWriterItem& item);
    // With the body given: item.method and the compression settings are not looked at, and
    // item.data only seeds an encrypted member's header.
    const ZipWriterRecord& Add(const ZipWriterItem& item, ZipWriterBody body);
    // Appends the central directory and the end record and returns the whole archive.
    std::vector<uint8_t> Finish(const std::string& comment = std::string());
    const std::vector<ZipWriterRecord>& Records() const { return m_records; }

private:
    std::vector<uint8_t> m_out;
    std::vector<uint8_t> m_central;
    std::vector<ZipWriterRecord> m_records;
};

// An Info-ZIP "UT" extra block. flags bit 0 modification, bit 1 access, bit 2 creation; the
// times that follow are those whose bits are set (pass count to write fewer, as in a
// central directory's block).
std::vector<uint8_t> ZipUnixTimeExtra(uint8_t flags, int32_t modify, int32_t access, int32_t create,
                                      int count = -1);

// Raw deflate (no zlib header), at the best compression unless told otherwise.
std::vector<uint8_t> ZipDeflateRaw(const std::vector<uint8_t>& data, int level = 9, int memLevel = 9);
