/*
 * Walks the chunks of a PNG held in memory, checks lengths and CRCs, takes the header fields and
 * joins the image data, which is then inflated into the rows of the PngInfo. A second step undoes
 * the row filters on those rows and picks out the alpha bytes. It trusts the header fields for its
 * indexing, so it must get a PngInfo that CheckPng has filled and accepted.
 */
#include "PngCheck.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace {

uint32_t BigEndian32(const unsigned char* p) {
    // The casts come before the shifts because a byte promoted to int would shift into the sign
    // bit. Bytes 00 00 01 00 give 256.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

int Channels(int colourType) {
    switch (colourType) {
    case 0:
        return 1;  // grey
    case 2:
        return 3;  // RGB
    case 3:
        return 1;  // palette
    case 4:
        return 2;  // grey + alpha
    case 6:
        return 4;  // RGBA
    default:
        return 0;
    }
}

bool Inflate(const std::vector<unsigned char>& in, size_t expected, std::vector<unsigned char>& out) {
    out.assign(expected + 1, 0);  // one spare byte shows data beyond the announced size
    z_stream zs = {};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = const_cast<unsigned char*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    // Z_FINISH asks for the whole stream in one call. A stream that is too long fills the spare
    // byte, so produced is expected + 1 and the result is false; a short or damaged one fails one
    // of the two conditions.
    int rc = inflate(&zs, Z_FINISH);
    size_t produced = out.size() - zs.avail_out;
    inflateEnd(&zs);
    out.resize(produced);
    return rc == Z_STREAM_END && produced == expected;
}

}  // namespace

std::string CheckPng(const std::vector<unsigned char>& bytes, PngInfo& info) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return "no PNG signature";
    size_t pos = 8;
    bool sawHeader = false, sawEnd = false;
    std::vector<unsigned char> idat;
    while (pos + 12 <= bytes.size()) {
        uint32_t length = BigEndian32(&bytes[pos]);
        // Compared with what is left instead of adding to pos, so a huge length cannot wrap round.
        // The loop condition keeps the subtraction from going below zero.
        if (length > bytes.size() - pos - 12) return "chunk runs past the end";
        const unsigned char* type = &bytes[pos + 4];
        const unsigned char* data = &bytes[pos + 8];
        uint32_t crc = BigEndian32(data + length);
        // The CRC covers the four type bytes and the data but not the length field, hence length +
        // 4.
        if (crc32(crc32(0, nullptr, 0), type, length + 4) != crc) return "chunk CRC mismatch";
        std::string name(reinterpret_cast<const char*>(type), 4);
        if (!sawHeader && name != "IHDR") return "first chunk is not IHDR";
        if (name == "IHDR") {
            if (length != 13) return "bad IHDR length";
            info.width = BigEndian32(data);
            info.height = BigEndian32(data + 4);
            info.bitDepth = data[8];
            info.colourType = data[9];
            info.interlaced = data[12] != 0;
            sawHeader = true;
        } else if (name == "IDAT") {
            // Image data may be split over several IDAT chunks at any byte; together they form one
            // zlib stream.
            idat.insert(idat.end(), data, data + length);
        } else if (name == "IEND") {
            sawEnd = true;
            pos += 12 + length;
            break;
        }
        pos += 12 + length;
    }
    if (!sawEnd) return "no IEND chunk";
    if (pos != bytes.size()) return "bytes after IEND";
    if (info.width == 0 || info.height == 0) return "empty image";
    int channels = Channels(info.colourType);
    if (channels == 0) return "unknown colour type";
    if (info.interlaced) return "";  // structure checked; rows are not laid out linearly
    // Bits are rounded up to whole bytes: 3 pixels of 1 bit take (3 + 7) / 8 = 1 byte. Each row is
    // preceded by a filter byte, so a 256 x 256 RGBA image needs 256 * 1025 bytes.
    size_t rowBytes = (size_t(info.width) * channels * info.bitDepth + 7) / 8;
    if (!Inflate(idat, info.height * (rowBytes + 1), info.rows))
        return "image data does not inflate to the announced size";
    return "";
}

std::vector<unsigned char> PngAlphaValues(const PngInfo& info) {
    std::vector<unsigned char> alpha;
    if (info.colourType != 6 || info.bitDepth != 8 || info.interlaced) return alpha;
    const size_t stride = size_t(info.width) * 4;
    // The filters treat the row above the first one as zeros.
    std::vector<unsigned char> prev(stride, 0), cur(stride);
    for (uint32_t y = 0; y < info.height; ++y) {
        const unsigned char* row = &info.rows[y * (stride + 1)];
        int filter = row[0];
        for (size_t i = 0; i < stride; ++i) {
            int a = i >= 4 ? cur[i - 4] : 0, b = prev[i], c = i >= 4 ? prev[i - 4] : 0;
            int x = row[1 + i], v = 0;
            switch (filter) {
            case 0:
                v = x;
                break;
            case 1:
                v = x + a;
                break;
            case 2:
                v = x + b;
                break;
            case 3:
                v = x + (a + b) / 2;
                break;
            case 4: {
                // The nearest of left, above and upper left is taken, and ties go in that order.
                // With a = 10, b = 20, c = 15, p is 15 and the distances are 5, 5 and 0, so c is
                // used.
                int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                v = x + ((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c));
                break;
            }
            default:
                return {};
            }
            // Filter sums are modulo 256: 200 + 100 is stored as 44.
            cur[i] = static_cast<unsigned char>(v);
        }
        for (size_t i = 3; i < stride; i += 4) alpha.push_back(cur[i]);
        prev.swap(cur);
    }
    return alpha;
}
