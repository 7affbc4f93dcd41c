// Record layouts of the ZIP format (PKWARE APPNOTE) and the walk over the central directory.
// Everything here is bounds-checked against the block: archives are outside input.
#pragma once

#include <cstdint>

namespace zipfmt {

const uint32_t SIG_LOCAL = 0x04034b50;
const uint32_t SIG_CENTRAL = 0x02014b50;
const uint32_t SIG_END = 0x06054b50;
const uint32_t LOCAL_SIZE = 30;
const uint32_t CENTRAL_SIZE = 46;
const uint32_t END_SIZE = 22;
const uint32_t MAX_COMMENT = 65535;

const uint16_t FLAG_ENCRYPTED = 0x0001;
const uint16_t FLAG_DESCRIPTOR = 0x0008;
const uint16_t FLAG_UTF8 = 0x0800;  // the name (and comment) are UTF-8
const uint16_t METHOD_STORED = 0;
const uint16_t METHOD_DEFLATE = 8;
const uint16_t EXTRA_UT = 0x5455;
const uint16_t EXTRA_UNICODE_PATH = 0x7075;  // Info-ZIP: the UTF-8 name beside a legacy one

inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Where the archive's central directory lies inside the block.
struct Directory {
    uint32_t cdStart = 0;  // offset in the block of the first central entry
    uint32_t cdEnd = 0;    // offset of the end record (the directory ends right before it)
    uint32_t count = 0;    // number of items
    uint64_t shift = 0;    // bytes in front of the archive: added to every stored offset
};

// Finds the end record (backwards, within the last 64 KiB) and checks it. False on any mismatch.
bool FindDirectory(const uint8_t* data, uint32_t size, Directory& dir);

struct CentralEntry {
    uint16_t madeBy = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    uint32_t crc = 0;
    uint32_t compSize = 0;
    uint32_t uncSize = 0;
    uint16_t nameLen = 0;
    uint16_t extraLen = 0;
    uint16_t commentLen = 0;
    uint32_t extAttr = 0;
    uint32_t localOffset = 0;  // as stored (without the shift)
    uint32_t offset = 0;       // offset of this entry in the block
    const uint8_t* name = nullptr;
    const uint8_t* extra = nullptr;  // right after the name

    uint32_t TotalSize() const { return CENTRAL_SIZE + nameLen + extraLen + commentLen; }
};

// Parses the central entry at offset; it must lie wholly inside [cdStart, cdEnd).
bool ParseCentral(const uint8_t* data, const Directory& dir, uint32_t offset, CentralEntry& e);

struct LocalHeader {
    uint32_t offset = 0;  // in the block
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t compSize = 0;
    uint32_t uncSize = 0;
    uint16_t nameLen = 0;
    uint16_t extraLen = 0;
    const uint8_t* extra = nullptr;
    uint32_t dataOffset = 0;  // first byte after the header, name and extra field
};

enum class LocalResult { Ok, Unreadable, Mismatch };

// Reads the local header of a central entry and compares the two: signature, method (0 or 8),
// name length, and CRC-32 and sizes unless the entry has a data descriptor. The item's data
// must lie inside the block.
LocalResult ReadLocal(const uint8_t* data, uint32_t size, const Directory& dir, const CentralEntry& e,
                      LocalHeader& lh);

// Info-ZIP extended timestamp: Unix seconds; has* tell which were present.
struct UnixTimes {
    bool hasModify = false, hasAccess = false, hasCreate = false;
    int32_t modify = 0, access = 0, create = 0;
};

// Scans an extra field block by block for the first "UT" block. A truncated block ends the scan;
// times announced by the flags but missing from the block are left out.
void ReadUnixTimes(const uint8_t* extra, uint32_t len, UnixTimes& t);

// The UTF-8 name of an Info-ZIP Unicode Path block (version 1) in an extra field, when its
// CRC-32 matches the stored name bytes: a name changed by another tool after the block was
// written no longer matches, and the block is then stale. False when there is none.
bool FindUnicodePath(const uint8_t* extra, uint32_t len, const uint8_t* name, uint32_t nameLen,
                     const uint8_t** utf8, uint32_t* utf8Len);

// Windows attributes from the host system and the external attributes.
uint32_t MapAttributes(uint16_t madeBy, uint32_t extAttr);

// Unix seconds to a FILETIME count (100 ns since 1601-01-01 UTC).
inline uint64_t UnixToFileTime(int32_t seconds) {
    return uint64_t(int64_t(seconds) * 10000000LL + 116444736000000000LL);
}

}  // namespace zipfmt
