/*
 * Reads ZIP records from a memory block: FindDirectory locates the central directory, ParseCentral
 * reads one of its entries, and ReadLocal follows that entry to its local header and data. The
 * latter two need the Directory that FindDirectory filled. Names and extra fields are not copied
 * but pointed to, so the block must outlive the parsed entries. The other functions interpret
 * extra fields and attributes.
 */
#include "zip/ZipFormat.h"

#include <zlib.h>

namespace zipfmt {

bool FindDirectory(const uint8_t* data, uint32_t size, Directory& dir) {
    if (data == nullptr || size < END_SIZE) return false;
    // A comment of at most 65535 bytes can follow the end record, which limits the search: in a
    // block of 100022 bytes it runs from 100000 down to 34465. The loop's start one higher, with
    // the decrement in the test, lets the unsigned position reach 0 without wrapping.
    uint32_t lowest = size - END_SIZE > MAX_COMMENT ? size - END_SIZE - MAX_COMMENT : 0;
    for (uint32_t pos = size - END_SIZE + 1; pos-- > lowest;) {
        const uint8_t* p = data + pos;
        if (Get32(p) != SIG_END) continue;
        uint16_t thisDisk = Get16(p + 4), cdDisk = Get16(p + 6);
        uint16_t onDisk = Get16(p + 8), total = Get16(p + 10);
        uint32_t cdSize = Get32(p + 12), cdOffset = Get32(p + 16);
        if (thisDisk != 0 || cdDisk != 0 || onDisk != total) return false;
        // The directory really ends just before the end record; the difference to where the
        // record says it ends is the length of whatever stands in front of the archive.
        uint64_t statedEnd = uint64_t(cdOffset) + cdSize;
        if (statedEnd > pos || cdSize > pos) return false;
        // With the end record at 1500, a stated offset of 900 and a size of 100, the shift is 500
        // and the directory starts at 1400.
        dir.shift = pos - statedEnd;
        dir.cdStart = pos - cdSize;
        dir.cdEnd = pos;
        dir.count = total;
        if (total == 0) return true;
        if (cdSize < CENTRAL_SIZE || Get32(data + dir.cdStart) != SIG_CENTRAL) return false;
        return true;
    }
    return false;
}

bool ParseCentral(const uint8_t* data, const Directory& dir, uint32_t offset, CentralEntry& e) {
    // The two comparisons come first so that the subtraction cannot wrap.
    if (offset < dir.cdStart || offset > dir.cdEnd || dir.cdEnd - offset < CENTRAL_SIZE) return false;
    const uint8_t* p = data + offset;
    if (Get32(p) != SIG_CENTRAL) return false;
    e.madeBy = Get16(p + 4);
    e.flags = Get16(p + 8);
    e.method = Get16(p + 10);
    e.dosTime = Get16(p + 12);
    e.dosDate = Get16(p + 14);
    e.crc = Get32(p + 16);
    e.compSize = Get32(p + 20);
    e.uncSize = Get32(p + 24);
    e.nameLen = Get16(p + 28);
    e.extraLen = Get16(p + 30);
    e.commentLen = Get16(p + 32);
    e.extAttr = Get32(p + 38);
    e.localOffset = Get32(p + 42);
    e.offset = offset;
    e.name = p + CENTRAL_SIZE;
    e.extra = e.name + e.nameLen;
    // Until this holds, the name and extra pointers may reach past the directory, so e may be used
    // only after a true result.
    return uint64_t(offset) + e.TotalSize() <= dir.cdEnd;
}

LocalResult ReadLocal(const uint8_t* data, uint32_t size, const Directory& dir, const CentralEntry& e,
                      LocalHeader& lh) {
    // Added in 64 bits, as a stored offset near 4 GiB plus the shift would wrap in 32.
    uint64_t at = uint64_t(e.localOffset) + dir.shift;
    if (at + LOCAL_SIZE > size) return LocalResult::Unreadable;
    const uint8_t* p = data + at;
    lh.offset = uint32_t(at);
    lh.flags = Get16(p + 6);
    lh.method = Get16(p + 8);
    lh.crc = Get32(p + 14);
    lh.compSize = Get32(p + 18);
    lh.uncSize = Get32(p + 22);
    lh.nameLen = Get16(p + 26);
    lh.extraLen = Get16(p + 28);
    uint64_t extraAt = at + LOCAL_SIZE + lh.nameLen;
    uint64_t dataAt = extraAt + lh.extraLen;
    if (dataAt > size) return LocalResult::Unreadable;
    lh.extra = data + extraAt;
    lh.dataOffset = uint32_t(dataAt);
    // Tested only after lh is filled, so a Mismatch still leaves the caller header values and an
    // extra field that lie inside the block.
    if (Get32(p) != SIG_LOCAL) return LocalResult::Mismatch;
    if (lh.method != e.method || (e.method != METHOD_STORED && e.method != METHOD_DEFLATE))
        return LocalResult::Mismatch;
    if (lh.nameLen != e.nameLen) return LocalResult::Mismatch;
    // With a data descriptor the writer may not have known CRC and sizes yet when it wrote the
    // local header, so the central values alone count.
    if (!(e.flags & FLAG_DESCRIPTOR) &&
        (lh.crc != e.crc || lh.compSize != e.compSize || lh.uncSize != e.uncSize))
        return LocalResult::Mismatch;
    if (dataAt + e.compSize > size) return LocalResult::Unreadable;
    return LocalResult::Ok;
}

void ReadUnixTimes(const uint8_t* extra, uint32_t len, UnixTimes& t) {
    uint32_t pos = 0;
    // A block is skipped only after its length has been checked, so pos never passes len and the
    // difference cannot wrap.
    while (len - pos >= 4) {
        uint16_t id = Get16(extra + pos);
        uint16_t blockLen = Get16(extra + pos + 2);
        pos += 4;
        if (blockLen > len - pos) return;
        if (id == EXTRA_UT) {
            const uint8_t* b = extra + pos;
            if (blockLen < 1) return;
            uint8_t flags = b[0];
            uint32_t at = 1;
            bool* has[3] = {&t.hasModify, &t.hasAccess, &t.hasCreate};
            int32_t* value[3] = {&t.modify, &t.access, &t.create};
            for (int bit = 0; bit < 3; ++bit) {
                if (!(flags & (1 << bit))) continue;
                // Times are packed in bit order and absent ones take no room. With flags 3 and a
                // block of 5 bytes, modify comes from bytes 1 to 4 and access is left unset.
                if (blockLen - at < 4) return;
                *value[bit] = int32_t(Get32(b + at));
                *has[bit] = true;
                at += 4;
            }
            return;
        }
        pos += blockLen;
    }
}

bool FindUnicodePath(const uint8_t* extra, uint32_t len, const uint8_t* name, uint32_t nameLen,
                     const uint8_t** utf8, uint32_t* utf8Len) {
    uint32_t pos = 0;
    while (extra != nullptr && len - pos >= 4) {
        uint16_t id = Get16(extra + pos);
        uint16_t blockLen = Get16(extra + pos + 2);
        pos += 4;
        if (blockLen > len - pos) return false;
        if (id == EXTRA_UNICODE_PATH) {
            const uint8_t* b = extra + pos;
            if (blockLen < 6 || b[0] != 1) return false;  // an empty name is no name
            if (Get32(b + 1) != uint32_t(crc32(0L, name, uInt(nameLen)))) return false;
            *utf8 = b + 5;
            *utf8Len = blockLen - 5u;
            // The name points into the extra field and has no terminating zero; only its length
            // bounds it.
            return true;
        }
        pos += blockLen;
    }
    return false;
}

uint32_t MapAttributes(uint16_t madeBy, uint32_t extAttr) {
    switch (madeBy >> 8) {
    case 0:  // MS-DOS and OS/2 FAT
    case 7:
    case 11:  // NTFS
    case 14:  // VFAT
        // Keeps read-only, hidden, system, directory and archive, and drops the volume label bit
        // 0x08.
        return extAttr & 0x37;
    default: {
        // Unix-style hosts: the mode sits in the high 16 bits.
        uint32_t attr = 0x20;
        // The directory bit and the owner's write bit of the mode, shifted up by 16. A directory
        // with mode 0755 gives 0x30, a file with mode 0444 gives 0x21.
        if (extAttr & 0x40000000) attr |= 0x10;
        if (!(extAttr & 0x00800000)) attr |= 0x01;
        return attr;
    }
    }
}

}  // namespace zipfmt
