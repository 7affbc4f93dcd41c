#include "PngDecoder.h"

#include <zlib.h>

#include <cstring>
#include <utility>

namespace {

const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
const uint32_t kMaxSide = 16384;

uint32_t Be32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool IsChunk(const unsigned char* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// The premultiplication of the imaging component's 32bppPBGRA conversion, rounded to nearest:
// (c * a + 127) / 255, with the division done by shifts (exact for every c and a).
inline uint8_t Premultiply(unsigned c, unsigned a) {
    const unsigned t = c * a + 127;
    return static_cast<uint8_t>((t + 1 + (t >> 8)) >> 8);
}

inline void PutPixel(uint8_t* out, unsigned r, unsigned g, unsigned b, unsigned a) {
    if (a != 0xFF) {
        r = Premultiply(r, a);
        g = Premultiply(g, a);
        b = Premultiply(b, a);
    }
    out[0] = static_cast<uint8_t>(b);
    out[1] = static_cast<uint8_t>(g);
    out[2] = static_cast<uint8_t>(r);
    out[3] = static_cast<uint8_t>(a);
}

// One unfiltered row `s` to premultiplied BGRA at `out`. The form that skins are made of has a
// loop of its own, without the form's test in it: the first picture waits on this. False for
// a palette index past the palette's end.
bool ConvertRow(const uint8_t* s, uint32_t width, uint8_t colour, uint8_t depth, const uint8_t (*palette)[4],
                size_t paletteSize, uint8_t* out) {
    if (colour == 6) {
        for (uint32_t x = 0; x < width; ++x, s += 4, out += 4) {
            if (s[3] != 0xFF) {
                PutPixel(out, s[0], s[1], s[2], s[3]);
                continue;
            }
            // Opaque: red and blue change places, nothing else changes.
            uint32_t v;
            std::memcpy(&v, s, 4);
            v = (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
            std::memcpy(out, &v, 4);
        }
        return true;
    }
    for (uint32_t x = 0; x < width; ++x, out += 4) {
        unsigned r, g, b, a = 0xFF;
        if (colour == 3) {
            // Indices narrower than a byte: only the row's own bytes are read.
            const size_t bit = size_t(x) * depth;
            const unsigned index = (s[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
            if (index >= paletteSize) return false;
            b = palette[index][0];
            g = palette[index][1];
            r = palette[index][2];
            a = palette[index][3];
        } else if (colour == 2) {
            r = s[x * 3];
            g = s[x * 3 + 1];
            b = s[x * 3 + 2];
        } else if (colour == 4) {
            r = g = b = s[x * 2];
            a = s[x * 2 + 1];
        } else {
            r = g = b = s[x];
        }
        PutPixel(out, r, g, b, a);
    }
    return true;
}

uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p;
    const int pb = p > b ? p - b : b - p;
    const int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// cur[i] += prev[i] for each byte, a machine word at a time: the bytes' sums without their
// carries out of bit 7, with bit 7 put back from the operands' own.
void AddRows(uint8_t* cur, const uint8_t* prev, size_t count) {
    const size_t low7 = ~size_t(0) / 0xFF * 0x7F;
    size_t i = 0;
    for (; i + sizeof(size_t) <= count; i += sizeof(size_t)) {
        size_t a, b;
        std::memcpy(&a, cur + i, sizeof a);
        std::memcpy(&b, prev + i, sizeof b);
        const size_t sum = ((a & low7) + (b & low7)) ^ ((a ^ b) & ~low7);
        std::memcpy(cur + i, &sum, sizeof sum);
    }
    for (; i < count; ++i) cur[i] = uint8_t(cur[i] + prev[i]);
}

// Reverses the filter of one row in place: `line` is the filter byte and `stride` bytes,
// `prev` the previous row's bytes after their own unfiltering (null for the first row).
bool UnfilterRow(uint8_t* line, const uint8_t* prev, size_t stride, size_t bpp) {
    const uint8_t filter = line[0];
    uint8_t* cur = line + 1;
    switch (filter) {
    case 0:
        break;
    case 1:
        for (size_t i = bpp; i < stride; ++i) cur[i] = uint8_t(cur[i] + cur[i - bpp]);
        break;
    case 2:
        if (prev) AddRows(cur, prev, stride);
        break;
    case 3:
        for (size_t i = 0; i < stride; ++i) {
            const int left = i >= bpp ? cur[i - bpp] : 0;
            const int up = prev ? prev[i] : 0;
            cur[i] = uint8_t(cur[i] + ((left + up) >> 1));
        }
        break;
    case 4:
        for (size_t i = 0; i < stride; ++i) {
            const int left = i >= bpp ? cur[i - bpp] : 0;
            const int up = prev ? prev[i] : 0;
            const int upLeft = prev && i >= bpp ? prev[i - bpp] : 0;
            cur[i] = uint8_t(cur[i] + Paeth(left, up, upLeft));
        }
        break;
    default:
        return false;
    }
    return true;
}

}  // namespace

bool DecodePlainPng(const unsigned char* data, size_t size, PngTarget target) {
    uint32_t width = 0, height = 0;
    if (!data || size < 8 + 25 || std::memcmp(data, kSignature, 8) != 0) return false;
    size_t pos = 8;
    uint8_t depth = 0, colour = 0;
    bool haveHeader = false, haveEnd = false, lastWasData = false;
    uint8_t palette[256][4];
    size_t paletteSize = 0;
    std::vector<uint8_t> compressed;
    while (pos + 12 <= size) {
        const uint32_t length = Be32(data + pos);
        const unsigned char* type = data + pos + 4;
        const unsigned char* body = data + pos + 8;
        if (length > size - pos - 12) return false;
        // A damaged file is the imaging component's to reject, as before.
        if (crc32(crc32(0, type, 4), body, length) != Be32(body + length)) return false;
        if (IsChunk(type, "IHDR")) {
            if (haveHeader || length != 13) return false;
            width = Be32(body);
            height = Be32(body + 4);
            depth = body[8];
            colour = body[9];
            // Compression, filter method, interlace: only the plain ones.
            if (body[10] != 0 || body[11] != 0 || body[12] != 0) return false;
            haveHeader = true;
        } else if (!haveHeader) {
            return false;
        } else if (IsChunk(type, "PLTE")) {
            // Grey images have none; the component's decoder rejects one there.
            if (colour == 0 || colour == 4) return false;
            if (length % 3 != 0 || length / 3 > 256 || length == 0) return false;
            paletteSize = length / 3;
            for (size_t i = 0; i < paletteSize; ++i) {
                palette[i][0] = body[i * 3 + 2];
                palette[i][1] = body[i * 3 + 1];
                palette[i][2] = body[i * 3];
                palette[i][3] = 0xFF;
            }
        } else if (IsChunk(type, "tRNS")) {
            // The component keeps transparency only for 8-bit palette images.
            if (colour != 3 || depth != 8 || length > paletteSize) return false;
            for (size_t i = 0; i < length; ++i) palette[i][3] = body[i];
        } else if (IsChunk(type, "IDAT")) {
            // The data chunks follow one another; one after another kind of chunk is damage.
            if (!compressed.empty() && !lastWasData) return false;
            compressed.insert(compressed.end(), body, body + length);
        } else if (IsChunk(type, "IEND")) {
            haveEnd = true;
            break;
        } else if (!(type[0] & 0x20)) {
            return false;  // a critical chunk this decoder does not know
        }
        lastWasData = IsChunk(type, "IDAT");
        pos += 12 + size_t(length);
    }
    if (!haveHeader || !haveEnd || compressed.empty()) return false;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return false;

    size_t channels = 0;
    switch (colour) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return false;
    }
    if (colour == 3) {
        if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return false;
        if (paletteSize == 0) return false;
    } else if (depth != 8) {
        return false;
    }
    const size_t bits = channels * depth;
    const size_t stride = (size_t(width) * bits + 7) / 8;
    const size_t bpp = bits >= 8 ? bits / 8 : 1;
    uint8_t* out = target(width, height);
    if (!out) return false;
    // Row by row: the image is inflated, unfiltered and converted through two rows of buffer.
    std::vector<uint8_t> lines(2 * (stride + 1));
    uint8_t* line = lines.data();
    uint8_t* other = lines.data() + stride + 1;
    const uint8_t* prev = nullptr;
    z_stream zs = {};
    if (inflateInit(&zs) != Z_OK) return false;
    // The rows are taken as soon as they are complete, so a wrong checksum at the stream's end
    // never failed an image; the chunks' CRCs guard the data. Not summing it saves a tenth.
    inflateValidate(&zs, 0);
    zs.next_in = compressed.data();
    zs.avail_in = static_cast<uInt>(compressed.size());
    bool ok = true;
    for (uint32_t y = 0; y < height && ok; ++y) {
        zs.next_out = line;
        zs.avail_out = static_cast<uInt>(stride + 1);
        while (zs.avail_out > 0) {
            const int rc = inflate(&zs, Z_NO_FLUSH);
            if (rc != Z_OK) break;
        }
        ok = zs.avail_out == 0 && UnfilterRow(line, prev, stride, bpp);
        if (ok) ok = ConvertRow(line + 1, width, colour, depth, palette, paletteSize, out);
        out += size_t(width) * 4;
        prev = line + 1;
        std::swap(line, other);
    }
    inflateEnd(&zs);
    return ok;
}

bool DecodePlainPng(const unsigned char* data, size_t size, std::vector<uint8_t>& bgra, uint32_t& width,
                    uint32_t& height) {
    return DecodePlainPng(data, size, [&](uint32_t w, uint32_t h) {
        width = w;
        height = h;
        bgra.assign(size_t(w) * h * 4, 0);
        return bgra.data();
    });
}
