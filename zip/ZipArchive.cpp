// The handle behind HZIP: the walk over the central directory, an item's information, and the
// chunked reader of its data.
#include "zip/ZipArchive.h"

#include <cstring>

#include "zip/ZipPlatform.h"

ZipArchive::~ZipArchive() = default;

namespace {

void SetFileTimeValue(ZipFileTime& ft, uint64_t value) {
    ft.dwLowDateTime = uint32_t(value);
    ft.dwHighDateTime = uint32_t(value >> 32);
}

// The entry's name as UTF-16: UTF-8 when the entry is flagged so or carries a matching Unicode
// Path block, otherwise the stored bytes in the ANSI code page. Not yet sanitised.
ZipString ZipDecodeName(const zipfmt::CentralEntry& e) {
    const char* stored = reinterpret_cast<const char*>(e.name);
    if (e.flags & zipfmt::FLAG_UTF8) return ZipUtf8ToUtf16(stored, e.nameLen);
    const uint8_t* utf8 = nullptr;
    uint32_t utf8Len = 0;
    if (zipfmt::FindUnicodePath(e.extra, e.extraLen, e.name, e.nameLen, &utf8, &utf8Len))
        return ZipUtf8ToUtf16(reinterpret_cast<const char*>(utf8), utf8Len);
    return ZipNameToUtf16(stored, e.nameLen);
}

}  // namespace

bool ZipSeekEntry(ZipArchive& za, int index) {
    if (index < 0 || uint32_t(index) >= za.dir.count) return false;
    if (index == za.currentIndex) return true;
    if (za.currentIndex < 0 || index < za.currentIndex) {
        za.currentIndex = -1;
        if (!zipfmt::ParseCentral(za.data, za.dir, za.dir.cdStart, za.current)) return false;
        za.currentIndex = 0;
    }
    while (za.currentIndex < index) {
        uint64_t next = uint64_t(za.current.offset) + za.current.TotalSize();
        zipfmt::CentralEntry e;
        if (next > za.dir.cdEnd || !zipfmt::ParseCentral(za.data, za.dir, uint32_t(next), e)) return false;
        za.current = e;
        ++za.currentIndex;
    }
    return true;
}

ZRESULT ZipFillEntry(ZipArchive& za, int index, ZIPENTRY& ze) {
    const zipfmt::CentralEntry& e = za.current;
    std::memset(&ze, 0, sizeof(ze));
    ze.index = index;
    ZipString name = SanitiseZipName(ZipDecodeName(e));
    std::memcpy(ze.name, name.data(), name.size() * sizeof(ZipChar));
    ze.attr = zipfmt::MapAttributes(e.madeBy, e.extAttr);
    uint64_t dos = ZipDosTimeToFileTime(e.dosDate, e.dosTime);
    SetFileTimeValue(ze.mtime, dos);
    SetFileTimeValue(ze.atime, dos);
    SetFileTimeValue(ze.ctime, dos);
    ze.comp_size = int32_t(e.compSize);
    ze.unc_size = int32_t(e.uncSize);

    zipfmt::LocalHeader lh;
    zipfmt::LocalResult lr = zipfmt::ReadLocal(za.data, za.size, za.dir, e, lh);
    if (lr == zipfmt::LocalResult::Unreadable && lh.extra == nullptr) return ZR_CORRUPT;
    if (lh.extra != nullptr) {
        // The local header's extra field holds every time that its flags announce.
        zipfmt::UnixTimes t;
        zipfmt::ReadUnixTimes(lh.extra, lh.extraLen, t);
        if (t.hasModify) SetFileTimeValue(ze.mtime, zipfmt::UnixToFileTime(t.modify));
        if (t.hasAccess) SetFileTimeValue(ze.atime, zipfmt::UnixToFileTime(t.access));
        if (t.hasCreate) SetFileTimeValue(ze.ctime, zipfmt::UnixToFileTime(t.create));
    }
    return lr == zipfmt::LocalResult::Ok ? ZR_OK : ZR_CORRUPT;
}

void CZipItemStream::Open(ZipArchive& za) {
    Close();
    m_pArchive = &za;
    const zipfmt::CentralEntry& e = za.current;
    zipfmt::LocalHeader lh;
    if (zipfmt::ReadLocal(za.data, za.size, za.dir, e, lh) != zipfmt::LocalResult::Ok) return;
    m_nMethod = e.method;
    m_nFlags = e.flags;
    m_nDosTime = e.dosTime;
    m_nCrcExpected = e.crc;
    m_nCrc = crc32(0L, Z_NULL, 0);
    m_nInputPos = lh.dataOffset;
    m_nInputLeft = e.compSize;
    m_nUncSize = e.uncSize;
    m_nProduced = 0;
    m_bEncrypted = (e.flags & zipfmt::FLAG_ENCRYPTED) != 0;
    m_bStarted = false;
    m_bStreamEnd = false;
    m_bOpen = true;
}

void CZipItemStream::Close() {
    if (m_bInflating) inflateEnd(&m_zs);
    m_bInflating = false;
    m_bOpen = false;
}

// Checks the password on the encryption header and sets up the inflater.
ZRESULT CZipItemStream::Start() {
    m_bStarted = true;
    if (m_bEncrypted) {
        if (!m_pArchive->hasPassword) return ZR_PASSWORD;
        if (m_nInputLeft < 12) return ZR_DATA;
        m_keys.Init(m_pArchive->password.data(), m_pArchive->password.size());
        uint8_t header[12];
        std::memcpy(header, m_pArchive->data + m_nInputPos, 12);
        m_keys.Decrypt(header, 12);
        m_nInputPos += 12;
        m_nInputLeft -= 12;
        if (header[11] != ZipCheckByte(m_nFlags, m_nCrcExpected, m_nDosTime)) return ZR_PASSWORD;
    }
    if (m_nMethod == zipfmt::METHOD_DEFLATE) {
        std::memset(&m_zs, 0, sizeof(m_zs));
        if (inflateInit2(&m_zs, -MAX_WBITS) != Z_OK) return ZR_DATA;
        m_bInflating = true;
    }
    return ZR_OK;
}

// Hands out the next chunk of compressed input (at most 16 KiB), decrypted when need be.
ZRESULT CZipItemStream::NextInput(const uint8_t** in, uint32_t* n) {
    uint32_t take = m_nInputLeft < ZIP_CHUNK ? m_nInputLeft : ZIP_CHUNK;
    const uint8_t* src = m_pArchive->data + m_nInputPos;
    if (m_bEncrypted) {
        std::vector<uint8_t>& buf = m_pArchive->inputBuffer;
        if (buf.size() < ZIP_CHUNK) buf.resize(ZIP_CHUNK);
        std::memcpy(buf.data(), src, take);
        m_keys.Decrypt(buf.data(), take);
        src = buf.data();
    }
    m_nInputPos += take;
    m_nInputLeft -= take;
    *in = src;
    *n = take;
    return ZR_OK;
}

ZRESULT CZipItemStream::Read(uint8_t* out, uint32_t cap, uint32_t* got) {
    *got = 0;
    if (!m_bOpen) return ZR_DATA;
    if (!m_bStarted) {
        ZRESULT r = Start();
        if (r != ZR_OK) {
            m_bOpen = false;
            return r;
        }
    }
    uint32_t want = m_nUncSize - m_nProduced;
    if (want > cap) want = cap;
    if (want == 0) return ZR_OK;

    uint32_t produced = 0;
    if (m_nMethod == zipfmt::METHOD_STORED) {
        while (produced < want && m_nInputLeft > 0) {
            uint32_t take = want - produced;
            if (take > m_nInputLeft) take = m_nInputLeft;
            if (take > ZIP_CHUNK) take = ZIP_CHUNK;
            std::memcpy(out + produced, m_pArchive->data + m_nInputPos, take);
            if (m_bEncrypted) m_keys.Decrypt(out + produced, take);
            m_nInputPos += take;
            m_nInputLeft -= take;
            produced += take;
        }
    } else {
        m_zs.next_out = out;
        m_zs.avail_out = want;
        while (m_zs.avail_out > 0 && !m_bStreamEnd) {
            if (m_zs.avail_in == 0 && m_nInputLeft > 0) {
                const uint8_t* in;
                uint32_t n;
                NextInput(&in, &n);
                m_zs.next_in = const_cast<Bytef*>(in);
                m_zs.avail_in = n;
            }
            // Once the input is used up the inflater may still hold output (a tail that
            // compressed very well fills more than one buffer): it is asked until it has
            // nothing more to give.
            int rc = inflate(&m_zs, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                m_bStreamEnd = true;
            } else if (rc == Z_BUF_ERROR && m_zs.avail_in == 0 && m_nInputLeft == 0) {
                break;  // no input and no output left: the item ends here
            } else if (rc != Z_OK) {
                m_bOpen = false;
                return ZR_DATA;
            }
        }
        produced = want - m_zs.avail_out;
    }
    if (produced == 0) {
        // Nothing more before the item's end: the data is cut short.
        m_bOpen = false;
        return ZR_DATA;
    }
    m_nCrc = crc32(m_nCrc, out, produced);
    m_nProduced += produced;
    *got = produced;
    if (m_nProduced == m_nUncSize && m_nCrc != m_nCrcExpected) {
        // The whole item came out but not as it went in.
        m_bOpen = false;
        return ZR_DATA;
    }
    return ZR_OK;
}
