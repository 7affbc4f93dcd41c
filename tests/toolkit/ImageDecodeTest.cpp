// The toolkit's own PNG decoding against the system's imaging component: for every form it
// decodes itself the pixels must be the component's to the byte, and every other form must be
// left to the component.
#include "toolkit/images/ImageLoader.h"
#include "toolkit/images/PngDecoder.h"
#include "toolkit/base/ResourceArchive.h"
#include "TestSkin.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

void Put32(std::vector<unsigned char>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

void Chunk(std::vector<unsigned char>& png, const char* type, const std::vector<unsigned char>& body) {
    Put32(png, static_cast<uint32_t>(body.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    Put32(png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

struct PngForm {
    const char* name;
    int colour;     // PNG colour type
    int depth;      // bits per sample
    int interlace;  // 0 or 1 (Adam7)
    bool trns;      // a transparency chunk
    bool gamma;     // a gAMA chunk (ancillary, ignored by both decoders)
    bool plain;     // the toolkit decodes it itself
    bool greyPalette = false;  // a palette in a grey image (not allowed)
    bool splitData = false;    // a text chunk between the two data chunks (not allowed)
};

int Channels(int colour) {
    switch (colour) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

// A PNG of the form, 37 x 23 pixels of varied samples (alpha values from 0 to 255 in the alpha
// forms), its rows filtered with each of the five filters in turn.
std::vector<unsigned char> MakePng(const PngForm& f) {
    const uint32_t w = 37, h = 23;
    const int bits = Channels(f.colour) * f.depth;
    const size_t stride = (size_t(w) * bits + 7) / 8;
    const size_t bpp = bits >= 8 ? size_t(bits / 8) : 1;
    std::vector<unsigned char> raw(stride * h);
    // Rows of noise over the full range, of noise over a narrow one (where the filters'
    // predictors often tie) and of flat runs.
    uint32_t seed = 12345;
    for (size_t i = 0; i < raw.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        const size_t row = i / stride;
        const unsigned noise = (seed >> 16) & 0xFF;
        raw[i] = static_cast<unsigned char>(row % 3 == 0 ? noise : row % 3 == 1 ? noise % 4 : (i % stride) / 9 * 40);
    }
    if (f.colour == 3 && f.depth == 8)
        for (auto& b : raw) b %= 200;  // indices inside the palette
    std::vector<unsigned char> filtered;
    for (uint32_t y = 0; y < h; ++y) {
        const int filter = f.interlace ? 0 : int(y % 5);
        filtered.push_back(static_cast<unsigned char>(filter));
        const unsigned char* cur = raw.data() + y * stride;
        const unsigned char* prev = y ? cur - stride : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            const int a = i >= bpp ? cur[i - bpp] : 0, b = prev ? prev[i] : 0,
                      c = prev && i >= bpp ? prev[i - bpp] : 0;
            int pred = 0;
            if (filter == 1) pred = a;
            if (filter == 2) pred = b;
            if (filter == 3) pred = (a + b) >> 1;
            if (filter == 4) {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            filtered.push_back(static_cast<unsigned char>(cur[i] - pred));
        }
    }
    // An interlaced image's passes hold the same number of bytes only for this test's purpose:
    // the component must reject or decode it, the toolkit must leave it alone.
    uLongf packedSize = compressBound(static_cast<uLong>(filtered.size()));
    std::vector<unsigned char> packed(packedSize);
    compress2(packed.data(), &packedSize, filtered.data(), static_cast<uLong>(filtered.size()), 9);
    packed.resize(packedSize);

    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> ihdr;
    Put32(ihdr, w);
    Put32(ihdr, h);
    ihdr.push_back(static_cast<unsigned char>(f.depth));
    ihdr.push_back(static_cast<unsigned char>(f.colour));
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(static_cast<unsigned char>(f.interlace));
    Chunk(png, "IHDR", ihdr);
    if (f.gamma) Chunk(png, "gAMA", {0, 0, 0xB1, 0x8F});
    if (f.colour == 3 || f.greyPalette) {
        std::vector<unsigned char> plte;
        for (int i = 0; i < 200; ++i) {
            plte.push_back(static_cast<unsigned char>(i * 7));
            plte.push_back(static_cast<unsigned char>(255 - i));
            plte.push_back(static_cast<unsigned char>(i * 13));
        }
        Chunk(png, "PLTE", plte);
    }
    if (f.trns) {
        std::vector<unsigned char> trns;
        if (f.colour == 3)
            for (int i = 0; i < 150; ++i) trns.push_back(static_cast<unsigned char>(i * 255 / 149));
        else if (f.colour == 0)
            trns = {0, 7};
        else
            trns = {0, 1, 0, 2, 0, 3};
        Chunk(png, "tRNS", trns);
    }
    // Two data chunks: the decoder joins them.
    const size_t half = packed.size() / 2;
    Chunk(png, "IDAT", std::vector<unsigned char>(packed.begin(), packed.begin() + half));
    if (f.splitData) Chunk(png, "tEXt", {'a', 0, 'b'});
    Chunk(png, "IDAT", std::vector<unsigned char>(packed.begin() + half, packed.end()));
    Chunk(png, "IEND", {});
    return png;
}

std::vector<unsigned char> Bits(const TImageInfo& image) {
    DIBSECTION ds = {};
    if (::GetObjectW(image.bitmap.Get(), sizeof ds, &ds) != sizeof ds || !ds.dsBm.bmBits) return {};
    const auto* p = static_cast<const unsigned char*>(ds.dsBm.bmBits);
    return std::vector<unsigned char>(p, p + size_t(image.width) * size_t(image.height) * 4);
}

// Both decoders give the same image, or neither gives one.
void ExpectSameAsCodec(const std::vector<unsigned char>& png, const std::string& what) {
    const auto own = DecodeImage(png);
    const auto codec = DecodeImageWithCodec(png);
    ASSERT_EQ(codec != nullptr, own != nullptr) << what;
    if (!codec) return;
    EXPECT_EQ(codec->width, own->width) << what;
    EXPECT_EQ(codec->height, own->height) << what;
    EXPECT_EQ(codec->hasAlpha, own->hasAlpha) << what;
    const auto a = Bits(*codec), b = Bits(*own);
    ASSERT_EQ(a.size(), b.size()) << what;
    size_t differ = 0;
    for (size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
    EXPECT_EQ(0u, differ) << what << ": bytes that differ from the imaging component's";
}

const PngForm kForms[] = {
    {"RGBA 8", 6, 8, 0, false, false, true},
    {"RGB 8", 2, 8, 0, false, false, true},
    {"grey 8", 0, 8, 0, false, false, true},
    {"grey and alpha 8", 4, 8, 0, false, false, true},
    {"palette 8 with transparency", 3, 8, 0, true, false, true},
    {"palette 8", 3, 8, 0, false, false, true},
    {"palette 4", 3, 4, 0, false, false, true},
    {"palette 2", 3, 2, 0, false, false, true},
    {"palette 2 with transparency", 3, 2, 0, true, false, false},
    {"palette 1", 3, 1, 0, false, false, true},
    {"RGBA 8 with gamma", 6, 8, 0, false, true, true},
    {"RGBA 16", 6, 16, 0, false, false, false},
    {"RGB 16", 2, 16, 0, false, false, false},
    {"grey 4", 0, 4, 0, false, false, false},
    {"grey 8 with a colour key", 0, 8, 0, true, false, false},
    {"RGB 8 with a colour key", 2, 8, 0, true, false, false},
    {"RGBA 8 interlaced", 6, 8, 1, false, false, false},
    {"grey 8 with a palette", 0, 8, 0, false, false, false, true, false},
    {"RGBA 8 with a chunk between its data", 6, 8, 0, false, false, false, false, true},
};

TEST(ImageDecode, EachFormDecodesAsTheImagingComponentDecodesIt) {
    for (const PngForm& form : kForms) {
        const auto png = MakePng(form);
        std::vector<uint8_t> pixels;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(form.plain, DecodePlainPng(png.data(), png.size(), pixels, w, h)) << form.name;
        ExpectSameAsCodec(png, form.name);
    }
}

TEST(ImageDecode, DamagedFilesAreLeftToTheImagingComponent) {
    const auto good = MakePng(kForms[0]);
    struct Damage {
        const char* name;
        size_t offset;  // byte changed
    };
    // Offsets: in the signature, the header's width, the first data chunk's bytes, the CRC of
    // the header.
    const Damage damages[] = {{"signature", 1}, {"header", 18}, {"data", 50}, {"header CRC", 30}};
    for (const Damage& d : damages) {
        auto png = good;
        png[d.offset] ^= 0x5A;
        std::vector<uint8_t> pixels;
        uint32_t w = 0, h = 0;
        EXPECT_FALSE(DecodePlainPng(png.data(), png.size(), pixels, w, h)) << d.name;
        ExpectSameAsCodec(png, d.name);
    }
    for (size_t cut : {size_t(8), size_t(40), good.size() - 20, good.size() - 1}) {
        const std::vector<unsigned char> part(good.begin(), good.begin() + cut);
        std::vector<uint8_t> pixels;
        uint32_t w = 0, h = 0;
        EXPECT_FALSE(DecodePlainPng(part.data(), part.size(), pixels, w, h)) << "cut at " << cut;
        ExpectSameAsCodec(part, "cut at " + std::to_string(cut));
    }
}

TEST(ImageDecode, TheTestSkinsImagesDecodeAsTheImagingComponentDecodesThem) {
    ASSERT_TRUE(UseTestSkin());
    // Drawn by ImageMagick, with its ancillary chunks.
    for (const char* name : {"bg", "btn_normal", "btn_hot", "btn_pushed", "disc", "opt_nor", "opt_sel", "panel"}) {
        const std::string path = std::string("img/") + name + ".png";
        std::vector<unsigned char> data;
        ASSERT_TRUE(CResourceArchive::ReadFile(std::wstring(path.begin(), path.end()), data)) << path;
        std::vector<uint8_t> pixels;
        uint32_t w = 0, h = 0;
        EXPECT_TRUE(DecodePlainPng(data.data(), data.size(), pixels, w, h)) << path;
        ExpectSameAsCodec(data, path);
    }
}

}  // namespace
