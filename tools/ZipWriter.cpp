/*
 * Builds a ZIP archive in memory from two growing buffers. Each added member appends its local
 * header and data to one buffer and its directory entry to the other, and Finish joins them and
 * closes the archive with the end record. A member's content first becomes a body (CRC-32, size,
 * method, stored bytes), which is then optionally encrypted and written. Offsets are taken from
 * the buffer's length at the moment of writing, so the order of the writes is part of the format.
 */
#include "ZipWriter.h"

#include <zlib.h>

#include <stdexcept>

namespace {

// Little-endian, low 16 bits only: 0x5455 comes out as 55 54, and a larger value loses its upper
// half.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void PutBytes(std::vector<uint8_t>& out, const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

// Traditional PKWARE encryption keys.
struct Keys {
    uint32_t k0 = 0x12345678, k1 = 0x23456789, k2 = 0x34567890;
    explicit Keys(const std::string& password) {
        for (char c : password) Update(uint8_t(c));
    }
    // The order matters: k1 takes the new k0, and k2 takes the new k1.
    void Update(uint8_t c) {
        const z_crc_t* t = get_crc_table();
        k0 = t[(k0 ^ c) & 0xff] ^ (k0 >> 8);
        k1 = (k1 + (k0 & 0xff)) * 134775813u + 1;
        k2 = t[(k2 ^ (k1 >> 24)) & 0xff] ^ (k2 >> 8);
    }
    // The mask byte comes from k2 before the update, and the keys then advance with the plain
    // byte, so a reader that decrypts in order reaches the same state.
    uint8_t Encrypt(uint8_t plain) {
        uint32_t temp = (k2 | 2) & 0xffff;
        uint8_t c = uint8_t(plain ^ uint8_t((temp * (temp ^ 1)) >> 8));
        Update(plain);
        return c;
    }
};

// The encryption header's "random" bytes come from the member itself, so that packing the
// same inputs twice gives the same archive.
uint64_t Fnv1a(uint64_t h, const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) {
        h ^= b[i];
        h *= 0x100000001b3ULL;
    }
    return h;
}

// Advances the caller's state, so successive calls give different values.
uint64_t SplitMix(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace

std::vector<uint8_t> ZipDeflateRaw(const std::vector<uint8_t>& data, int level, int memLevel) {
    z_stream zs = {};
    // Negative window bits make zlib leave out its own header and trailer, as ZIP members require.
    if (deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, memLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // Sized from the worst case, so one deflate call with Z_FINISH can complete the stream.
    std::vector<uint8_t> out(deflateBound(&zs, uLong(data.size())) + 16);
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = uInt(data.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    // Released before the result is tested, so the throw below leaks no zlib state.
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

std::vector<uint8_t> ZipUnixTimeExtra(uint8_t flags, int32_t modify, int32_t access, int32_t create,
                                      int count) {
    std::vector<uint8_t> body;
    body.push_back(flags);
    const int32_t values[3] = {modify, access, create};
    int written = 0;
    for (int bit = 0; bit < 3; ++bit) {
        if (!(flags & (1 << bit))) continue;
        // The flags byte stays whole even when fewer times are written: flags 3 with count 1 gives
        // a 5-byte body, the flags and the modification time.
        if (count >= 0 && written >= count) break;
        Put32(body, uint32_t(values[bit]));
        ++written;
    }
    std::vector<uint8_t> block;
    Put16(block, 0x5455);
    Put16(block, uint32_t(body.size()));
    PutBytes(block, body.data(), body.size());
    return block;
}

ZipWriterBody ZipMakeBody(const ZipWriterItem& item) {
    ZipWriterBody b;
    b.crc = uint32_t(crc32(0L, item.data.data(), uInt(item.data.size())));
    b.uncSize = uint32_t(item.data.size());
    bool deflate = item.method == ZipWriterItem::Deflated;
    // Empty data under Auto skips deflate and is stored; under Deflated it is still compressed.
    if (item.method == ZipWriterItem::Auto && !item.data.empty()) {
        b.bytes = ZipDeflateRaw(item.data, item.deflateLevel, item.deflateMemLevel);
        // A tie goes to stored: 100 bytes that deflate to 100 are kept as they are.
        deflate = b.bytes.size() < item.data.size();
    } else if (deflate) {
        b.bytes = ZipDeflateRaw(item.data, item.deflateLevel, item.deflateMemLevel);
    }
    if (!deflate) b.bytes = item.data;
    b.method = deflate ? 8 : 0;
    return b;
}

const ZipWriterRecord& CZipWriter::Add(const ZipWriterItem& item) { return Add(item, ZipMakeBody(item)); }

// The returned reference points into m_records, so the next Add may invalidate it.
const ZipWriterRecord& CZipWriter::Add(const ZipWriterItem& item, ZipWriterBody made) {
    ZipWriterRecord rec;
    rec.crc = made.crc;
    rec.uncSize = made.uncSize;
    rec.method = made.method;
    std::vector<uint8_t> body = std::move(made.bytes);

    uint16_t flags = 0;
    if (item.dataDescriptor) flags |= 0x0008;
    if (item.utf8Name) flags |= 0x0800;
    if (item.encrypt) {
        flags |= 0x0001;
        Keys keys(item.password);
        uint64_t seed = Fnv1a(0xcbf29ce484222325ULL, item.name.data(), item.name.size());
        seed = Fnv1a(seed, item.data.data(), item.data.size());
        uint8_t header[12];
        for (int i = 0; i < 11; ++i) header[i] = uint8_t(SplitMix(seed) >> 24);
        // The last header byte lets a reader check the password. With a data descriptor the local
        // header carries no CRC, so the high byte of the time stands in: 0x6000 gives 0x60.
        header[11] = item.dataDescriptor ? uint8_t(item.dosTime >> 8) : uint8_t(rec.crc >> 24);
        std::vector<uint8_t> sealed;
        sealed.reserve(body.size() + 12);
        // Header and body run through the same keys without a restart, header first.
        for (uint8_t b : header) sealed.push_back(keys.Encrypt(b));
        for (uint8_t b : body) sealed.push_back(keys.Encrypt(b));
        body.swap(sealed);
    }
    // Taken after encryption, so 100 stored bytes count as 112.
    rec.compSize = uint32_t(body.size());

    rec.localOffset = uint32_t(m_out.size());
    Put32(m_out, 0x04034b50);
    Put16(m_out, item.versionNeeded);
    Put16(m_out, flags);
    Put16(m_out, rec.method);
    Put16(m_out, item.dosTime);
    Put16(m_out, item.dosDate);
    // With a descriptor these three fields are zero here; the real values follow the data and also
    // stand in the central entry.
    Put32(m_out, item.dataDescriptor ? 0 : rec.crc);
    Put32(m_out, item.dataDescriptor ? 0 : rec.compSize);
    Put32(m_out, item.dataDescriptor ? 0 : rec.uncSize);
    Put16(m_out, uint32_t(item.name.size()));
    Put16(m_out, uint32_t(item.localExtra.size()));
    PutBytes(m_out, item.name.data(), item.name.size());
    PutBytes(m_out, item.localExtra.data(), item.localExtra.size());
    rec.dataOffset = uint32_t(m_out.size());
    PutBytes(m_out, body.data(), body.size());
    if (item.dataDescriptor) {
        Put32(m_out, 0x08074b50);
        Put32(m_out, rec.crc);
        Put32(m_out, rec.compSize);
        Put32(m_out, rec.uncSize);
    }

    Put32(m_central, 0x02014b50);
    Put16(m_central, item.madeBy);
    Put16(m_central, item.versionNeeded);
    Put16(m_central, flags);
    Put16(m_central, rec.method);
    Put16(m_central, item.dosTime);
    Put16(m_central, item.dosDate);
    Put32(m_central, rec.crc);
    Put32(m_central, rec.compSize);
    Put32(m_central, rec.uncSize);
    Put16(m_central, uint32_t(item.name.size()));
    Put16(m_central, uint32_t(item.centralExtra.size()));
    Put16(m_central, 0);  // comment
    Put16(m_central, 0);  // disk
    Put16(m_central, 0);  // internal attributes
    Put32(m_central, item.extAttr);
    Put32(m_central, rec.localOffset);
    PutBytes(m_central, item.name.data(), item.name.size());
    PutBytes(m_central, item.centralExtra.data(), item.centralExtra.size());

    m_records.push_back(rec);
    return m_records.back();
}

// Call once, after the last Add, since the directory is appended to m_out itself.
std::vector<uint8_t> CZipWriter::Finish(const std::string& comment) {
    uint32_t cdOffset = uint32_t(m_out.size());
    // Central entries follow each other; record where each one landed.
    uint32_t at = cdOffset;
    for (ZipWriterRecord& rec : m_records) {
        rec.centralOffset = at;
        // Name and extra lengths sit at bytes 28 and 30 of an entry's 46 fixed bytes; a 5-byte
        // name with 9 bytes of extra advances by 60. Entry comments are always empty, so they add
        // nothing.
        uint32_t nameLen = m_central[at - cdOffset + 28] | (m_central[at - cdOffset + 29] << 8);
        uint32_t extraLen = m_central[at - cdOffset + 30] | (m_central[at - cdOffset + 31] << 8);
        at += 46 + nameLen + extraLen;
    }
    PutBytes(m_out, m_central.data(), m_central.size());
    Put32(m_out, 0x06054b50);
    Put16(m_out, 0);
    Put16(m_out, 0);
    // Written twice: the entries on this disk, then the total, equal in a single-disk archive.
    Put16(m_out, uint32_t(m_records.size()));
    Put16(m_out, uint32_t(m_records.size()));
    Put32(m_out, uint32_t(m_central.size()));
    Put32(m_out, cdOffset);
    Put16(m_out, uint32_t(comment.size()));
    PutBytes(m_out, comment.data(), comment.size());
    return m_out;
}
