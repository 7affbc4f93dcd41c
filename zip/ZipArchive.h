// The handle behind HZIP and the chunked reader of one item's data.
#pragma once

#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "zip/ZipCrypto.h"
#include "zip/ZipFormat.h"
#include "zip/ZipName.h"
#include "zip/ZipTypes.h"

const uint32_t ZIP_CHUNK = 16384;

class CZipItemStream;

struct ZipArchive {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    zipfmt::Directory dir;
    bool hasPassword = false;
    std::string password;
    ZipString baseFolder;
    // Whether the base folder itself may be a link (the caller named it) or must be a plain
    // folder (it was only proposed, and someone else may have made it beforehand).
    bool baseMayBeLink = true;
    // The platform layer's state while unpacking to files (the folders it holds open).
    std::shared_ptr<void> writeState;

    // Position of the walk over the central directory.
    int currentIndex = -1;
    zipfmt::CentralEntry current;

    // Information of the item read last.
    int lastIndex = -2;
    ZIPENTRY lastEntry = {};
    ZRESULT lastResult = ZR_OK;

    // One output buffer for every item, and one for decrypted input; allocated on first use.
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> inputBuffer;
    std::unique_ptr<CZipItemStream> stream;

    ~ZipArchive();
};

// Moves the walk to item index (0 <= index < count). False when a central entry on the way is
// damaged.
bool ZipSeekEntry(ZipArchive& za, int index);

// Fills ze for item index; the central entry must be current. Returns ZR_CORRUPT when the
// local header does not match or cannot be read (ze is filled from the central entry anyway).
ZRESULT ZipFillEntry(ZipArchive& za, int index, ZIPENTRY& ze);

// Reads one item's data, chunk by chunk, straight from the block.
class CZipItemStream {
public:
    CZipItemStream() = default;
    ~CZipItemStream() { Close(); }
    CZipItemStream(const CZipItemStream&) = delete;
    CZipItemStream& operator=(const CZipItemStream&) = delete;

    // Opens the current entry's data. A header mismatch leaves the stream unopened; the
    // first Read then fails with ZR_DATA.
    void Open(ZipArchive& za);
    // Produces up to cap bytes into out (*got = 0 at the item's end). ZR_PASSWORD when the
    // password check fails; ZR_DATA when the data is damaged, ends early or fails its CRC-32.
    ZRESULT Read(uint8_t* out, uint32_t cap, uint32_t* got);
    bool AtEnd() const { return m_bOpen && m_nProduced == m_nUncSize; }
    void Close();

private:
    ZRESULT Start();
    ZRESULT NextInput(const uint8_t** in, uint32_t* n);

    ZipArchive* m_pArchive = nullptr;
    bool m_bOpen = false;
    bool m_bStarted = false;
    bool m_bInflating = false;
    bool m_bEncrypted = false;
    bool m_bStreamEnd = false;
    uint16_t m_nMethod = 0;
    uint32_t m_nCrcExpected = 0;
    uint32_t m_nCrc = 0;
    uint32_t m_nInputPos = 0;   // next byte of compressed input in the block
    uint32_t m_nInputLeft = 0;  // compressed bytes not yet consumed
    uint32_t m_nUncSize = 0;
    uint32_t m_nProduced = 0;
    uint16_t m_nFlags = 0;
    uint16_t m_nDosTime = 0;
    CZipCryptoKeys m_keys;
    z_stream m_zs = {};
};

// Runs fn(chunk, length) over item index's data, 16 KiB at a time through the archive's one
// buffer; stops at the first failure, of the read or of fn (its ZRESULT is passed on). The
// one walk over an item's data that reading to memory and unpacking to a file share.
template <typename Fn>
ZRESULT ZipForEachChunk(ZipArchive& za, int index, Fn fn) {
    if (index < 0 || uint32_t(index) >= za.dir.count) return ZR_ARGS;
    if (!ZipSeekEntry(za, index)) return ZR_DATA;
    if (za.current.uncSize == 0) return ZR_OK;
    if (za.buffer.size() < ZIP_CHUNK) za.buffer.resize(ZIP_CHUNK);
    if (!za.stream) za.stream.reset(new CZipItemStream);
    CZipItemStream& stream = *za.stream;
    stream.Open(za);
    ZRESULT r = ZR_OK;
    while (!stream.AtEnd()) {
        uint32_t got = 0;
        r = stream.Read(za.buffer.data(), ZIP_CHUNK, &got);
        if (r != ZR_OK) break;
        r = fn(za.buffer.data(), got);
        if (r != ZR_OK) break;
    }
    stream.Close();
    return r;
}
