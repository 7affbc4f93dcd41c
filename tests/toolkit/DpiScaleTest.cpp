// Layouts written for 96 DPI drawn at other DPIs: the arithmetic, the shrinking of images, the
// choice of an image's variant and a layout laid out at a DPI.
#include "toolkit/base/DpiScale.h"
#include "toolkit/images/ImageCache.h"
#include "toolkit/images/ImageLoader.h"
#include "toolkit/images/ImageResample.h"
#include "TestSkin.h"
#include "toolkit/Toolkit.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(DpiScale, LengthsScaleRoundingHalvesAwayFromZero) {
    struct Case {
        int value;
        UINT dpi;
        int expected;
    } const cases[] = {
        {600, 96, 600},  {600, 120, 750},  {600, 144, 900},  {600, 192, 1200}, {400, 120, 500},
        {210, 120, 263}, {210, 144, 315},  {210, 192, 420},  {13, 120, 16},    {13, 144, 20},
        {13, 192, 26},   {1, 120, 1},      {1, 144, 2},      {-3, 144, -5},    {0, 192, 0},
        {7, 0, 7},  // no DPI known: unscaled
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleByDpi(c.value, c.dpi), c.expected) << c.value << " at " << c.dpi;
    const RECT r = ScaleByDpi(RECT{40, 46, 464, 80}, 144);
    EXPECT_EQ(r.left, 60);
    EXPECT_EQ(r.top, 69);
    EXPECT_EQ(r.right, 696);
    EXPECT_EQ(r.bottom, 120);
}

// Font heights round down, lengths to the nearest: a line of text never grows faster than the
// box it was laid out to fit.
TEST(DpiScale, FontHeightsRoundDown) {
    struct Case {
        int pixels;
        UINT dpi;
        int expected;
    } const cases[] = {
        {14, 96, 14}, {14, 120, 17}, {13, 120, 16}, {30, 120, 37}, {13, 144, 19},
        {16, 144, 24}, {13, 192, 26}, {18, 120, 22}, {7, 0, 7}, {-14, 120, -17}, {-13, 144, -19},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleFontByDpi(c.pixels, c.dpi), c.expected) << c.pixels << " at " << c.dpi;
}

TEST(DpiScale, ImageAttributeTakesSourceDestAndCornersIntoTheScaledImage) {
    TImageAttribute attr;
    ASSERT_TRUE(ParseImageAttribute(L"file='a.png' source='0,0,80,30' dest='0,3,18,21' corner='6,6,6,6' fade='128'", attr));
    const TImageAttribute at96 = ScaleImageAttribute(attr, 96);
    EXPECT_TRUE(EqualRect(&at96.source, &attr.source));
    EXPECT_TRUE(EqualRect(&at96.dest, &attr.dest));
    const TImageAttribute at150 = ScaleImageAttribute(attr, 144);
    EXPECT_EQ(at150.file, L"a.png");
    EXPECT_EQ(at150.source.right, 120);
    EXPECT_EQ(at150.source.bottom, 45);
    EXPECT_EQ(at150.dest.top, 5);  // 4.5 rounds up
    EXPECT_EQ(at150.dest.right, 27);
    EXPECT_EQ(at150.dest.bottom, 32);  // 31.5
    EXPECT_EQ(at150.corner.left, 9);
    EXPECT_EQ(at150.fade, 128);
    EXPECT_TRUE(at150.hasSource);
    EXPECT_TRUE(at150.hasDest);
}

TEST(DpiScale, VariantsAreTriedNearestAtOrAboveFirstThenBelowThenTheImage) {
    struct Case {
        UINT dpi;
        std::vector<std::wstring> first;  // the first paths, in order
    } const cases[] = {
        {96, {L"bk/bg.png"}},
        {120, {L"bk/bg@1.25x.png", L"bk/bg@1.5x.png", L"bk/bg@1.75x.png", L"bk/bg@2x.png"}},
        {144, {L"bk/bg@1.5x.png", L"bk/bg@1.75x.png", L"bk/bg@2x.png"}},
        {192, {L"bk/bg@2x.png", L"bk/bg@2.5x.png", L"bk/bg@3x.png", L"bk/bg@4x.png", L"bk/bg@1.75x.png"}},
        {400, {L"bk/bg@4x.png", L"bk/bg@3x.png"}},
    };
    for (const Case& c : cases) {
        const std::vector<TImageVariant> v = ImageVariantsFor(L"bk/bg.png", c.dpi);
        ASSERT_GE(v.size(), c.first.size()) << c.dpi;
        for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(v[i].path, c.first[i]) << c.dpi << " #" << i;
        EXPECT_EQ(v.back().path, L"bk/bg.png") << c.dpi;
        EXPECT_EQ(v.back().dpi, 96u);
    }
    // The suffix goes before the extension of the file, not of a folder.
    EXPECT_EQ(ImageVariantsFor(L"v1.2/logo", 192).front().path, L"v1.2/logo@2x");
}

// Premultiplied BGRA pixels of one grey value and alpha.
std::vector<uint8_t> Pixels(std::initializer_list<uint8_t> greys, uint8_t alpha = 255) {
    std::vector<uint8_t> out;
    for (uint8_t g : greys) out.insert(out.end(), {g, g, g, alpha});
    return out;
}

TEST(ImageResample, AreaAveragingWeighsEachSourcePixelByItsCoveredShare) {
    struct Case {
        const char* name;
        std::vector<uint8_t> src;
        int sw, sh, dw, dh;
        std::vector<uint8_t> expected;  // grey values of the result
    } const cases[] = {
        {"half of 2x2 is the mean", Pixels({0, 100, 200, 40}), 2, 2, 1, 1, {85}},
        {"same size is a copy", Pixels({7, 8, 9}), 3, 1, 3, 1, {7, 8, 9}},
        // 4 -> 3: each target covers 4/3 of a source pixel.
        {"4 to 3", Pixels({0, 120, 240, 60}), 4, 1, 3, 1, {30, 180, 105}},
        // A one-pixel dark line at 2x stays as a half-dark line at 1x instead of vanishing.
        {"thin line kept", Pixels({255, 255, 0, 255, 255, 255}), 6, 1, 3, 1, {255, 128, 255}},
        {"6 to 5", Pixels({0, 60, 120, 180, 240, 0}), 6, 1, 5, 1, {10, 80, 150, 220, 40}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> out = ResampleByArea(c.src.data(), c.sw, c.sh, c.dw, c.dh);
        ASSERT_EQ(out.size(), c.expected.size() * 4) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(out[i * 4], c.expected[i], 1) << c.name << " pixel " << i;
            EXPECT_EQ(out[i * 4 + 3], 255) << c.name << " pixel " << i;
        }
    }
}

TEST(ImageResample, PremultipliedColourNeverExceedsAlphaAndBadSizesGiveNothing) {
    // Two half-transparent white pixels and one transparent: colour stays within alpha.
    const std::vector<uint8_t> src = {128, 128, 128, 128, 0, 0, 0, 0, 127, 127, 127, 127};
    const std::vector<uint8_t> out = ResampleByArea(src.data(), 3, 1, 2, 1);
    ASSERT_EQ(out.size(), 8u);
    for (size_t i = 0; i < out.size(); i += 4)
        for (int c = 0; c < 3; ++c) EXPECT_LE(out[i + c], out[i + 3]);
    EXPECT_TRUE(ResampleByArea(src.data(), 3, 1, 0, 1).empty());
    EXPECT_TRUE(ResampleByArea(src.data(), 0, 1, 2, 1).empty());
    EXPECT_TRUE(ResampleByArea(nullptr, 3, 1, 2, 1).empty());
}

TEST(ImageCache, TheNearestVariantAtOrAboveTheScaleIsTakenAtTheScaledSize) {
    ASSERT_TRUE(UseTestSkin());
    struct Case {
        UINT dpi;
        int size;
        DWORD colour;  // 0x00RRGGBB of the first pixel
    } const cases[] = {
        {96, 10, 0xFF0000},   // the image itself
        {120, 13, 0x0000FF},  // 150 % shrunk to 12.5 -> 13
        {144, 15, 0x0000FF},  // 150 % as it is
        {168, 18, 0x00FF00},  // 200 % shrunk
        {192, 20, 0x00FF00},  // 200 % as it is
        {288, 30, 0x00FF00},  // none above: the largest below, enlarged
    };
    CImageCache cache;
    for (const Case& c : cases) {
        const TImageInfo* image = cache.Get(L"img/sq.png", c.dpi);
        ASSERT_NE(image, nullptr) << c.dpi;
        EXPECT_EQ(image->width, c.size) << c.dpi;
        EXPECT_EQ(image->height, c.size) << c.dpi;
        const unsigned char* p = ImagePixels(*image);
        ASSERT_NE(p, nullptr);
        const DWORD rgb = (DWORD(p[2]) << 16) | (DWORD(p[1]) << 8) | p[0];
        EXPECT_EQ(rgb, c.colour) << c.dpi;
        // Made once per DPI.
        EXPECT_EQ(cache.Get(L"img/sq.png", c.dpi), image) << c.dpi;
    }
    // Without variants the image itself is enlarged; a missing image stays missing.
    const TImageInfo* disc = cache.Get(L"img/disc.png", 144);
    ASSERT_NE(disc, nullptr);
    EXPECT_EQ(disc->width, 96);
    EXPECT_TRUE(disc->hasAlpha);
    EXPECT_EQ(cache.Get(L"img/none.png", 144), nullptr);

    // Shrunk copies are kept apart from the decoded and scaled images of the same path: sizes
    // that make nothing stay nothing, and each size is made once.
    const TImageInfo* decoded = cache.Get(L"img/sq.png");
    const TImageInfo* scaled = cache.Get(L"img/sq.png", 144);
    for (int bad : {0, -1, 11})
        EXPECT_EQ(cache.GetShrunk(L"img/sq.png", 96, bad, bad), nullptr) << bad;
    EXPECT_EQ(cache.GetShrunk(L"img/sq.png", 144, 0, 0), nullptr);
    const TImageInfo* small = cache.GetShrunk(L"img/sq.png", 144, 5, 4);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->width, 5);
    EXPECT_EQ(small->height, 4);
    EXPECT_EQ(cache.GetShrunk(L"img/sq.png", 144, 5, 4), small);
    EXPECT_EQ(cache.Get(L"img/sq.png"), decoded);
    EXPECT_EQ(cache.Get(L"img/sq.png", 144), scaled);
    EXPECT_EQ(decoded->width, 10);
    EXPECT_EQ(scaled->width, 15);
}

// A windowless manager laid out at a DPI as a window at that DPI would be.
struct LaidOut {
    CPaintManagerUI pm;
    CControlUI* root = nullptr;
    RECT Pos(const wchar_t* name) const {
        const CControlUI* c = pm.FindControl(name);
        EXPECT_NE(c, nullptr) << "no control";
        return c ? c->GetPos() : RECT{-1, -1, -1, -1};
    }
};

void Lay(LaidOut& out, UINT dpi, const std::string& xml) {
    out.pm.SetDpi(dpi);
    CDialogBuilder builder;
    out.root = builder.CreateFromMemory(xml.data(), xml.size(), nullptr, &out.pm);
    ASSERT_TRUE(out.pm.AttachDialog(out.root));
    const SIZE size = out.pm.GetInitSize();
    out.root->SetPos({0, 0, size.cx, size.cy});
}

TEST(DpiLayout, EveryLengthOfTheLayoutIsScaled) {
    const std::string xml =
        "<Window size=\"600,400\" caption=\"2,0,10,170\" roundcorner=\"8,8\">"
        "<Font id=\"0\" name=\"微软雅黑\" size=\"13\" default=\"true\"/>"
        "<Container inset=\"10,20,10,20\">"
        "  <Control name=\"float\" pos=\"40,46,464,80\"/>"
        "  <Control name=\"sized\" pos=\"4,4,0,0\" width=\"50\" height=\"21\"/>"
        "  <Container name=\"track\" pos=\"80,124,520,132\">"
        "    <Control name=\"rel\" relativepos=\"0,0,0.5,1\" pos=\"2,0,-2,0\"/>"
        "  </Container>"
        "  <HorizontalLayout name=\"row\" pos=\"0,300,580,340\" childpadding=\"6\" inset=\"3,3,3,3\">"
        "    <Control name=\"a\" width=\"100\" padding=\"5,0,5,0\"/>"
        "    <Control name=\"b\"/>"
        "  </HorizontalLayout>"
        "</Container></Window>";
    for (UINT dpi : {96u, 120u, 144u, 192u}) {
        SCOPED_TRACE(dpi);
        LaidOut l;
        Lay(l, dpi, xml);
        ASSERT_NE(l.root, nullptr);
        auto s = [dpi](int v) { return ScaleByDpi(v, dpi); };
        EXPECT_EQ(l.pm.GetInitSize().cx, s(600));
        EXPECT_EQ(l.pm.GetInitSize().cy, s(400));
        EXPECT_EQ(l.pm.GetCaptionRect().left, s(2));
        EXPECT_EQ(l.pm.GetCaptionRect().right, s(10));
        EXPECT_EQ(l.pm.GetCaptionRect().bottom, s(170));
        EXPECT_EQ(l.pm.GetRoundCorner().cx, s(8));
        // Inside the inset.
        const RECT f = l.Pos(L"float");
        EXPECT_EQ(f.left, s(10) + s(40));
        EXPECT_EQ(f.top, s(20) + s(46));
        EXPECT_EQ(f.right, s(10) + s(464));
        EXPECT_EQ(f.bottom, s(20) + s(80));
        const RECT z = l.Pos(L"sized");
        EXPECT_EQ(z.right - z.left, s(50));
        EXPECT_EQ(z.bottom - z.top, s(21));
        const RECT t = l.Pos(L"track");
        const RECT r = l.Pos(L"rel");
        EXPECT_EQ(r.left, t.left + s(2));
        EXPECT_EQ(r.right, t.left + (t.right - t.left + 1) / 2 - s(2));
        EXPECT_EQ(r.bottom, t.bottom);
        const RECT row = l.Pos(L"row");
        const RECT a = l.Pos(L"a");
        const RECT b = l.Pos(L"b");
        EXPECT_EQ(a.left, row.left + s(3) + s(5));
        EXPECT_EQ(a.right - a.left, s(100));
        EXPECT_EQ(a.top, row.top + s(3));
        EXPECT_EQ(b.left, a.right + s(5) + s(6));
        EXPECT_EQ(b.right, row.right - s(3));
        // Fonts are made at the scaled size, rounded down.
        LOGFONTW lf = {};
        ASSERT_TRUE(GetObjectW(l.pm.GetFont(0), sizeof lf, &lf));
        EXPECT_EQ(lf.lfHeight, -ScaleFontByDpi(13, dpi));
    }
}

TEST(DpiLayout, ChangingTheDpiMakesFontsAgainAndLaysOutAnew) {
    LaidOut l;
    Lay(l, 96, "<Window size=\"300,200\"><Font id=\"0\" name=\"微软雅黑\" size=\"14\"/>"
               "<Container><Control name=\"c\" pos=\"10,10,110,40\"/></Container></Window>");
    ASSERT_NE(l.root, nullptr);
    EXPECT_EQ(l.Pos(L"c").right, 110);
    l.pm.SetDpi(192);
    LOGFONTW lf = {};
    ASSERT_TRUE(GetObjectW(l.pm.GetFont(0), sizeof lf, &lf));
    EXPECT_EQ(lf.lfHeight, -28);
    EXPECT_EQ(l.pm.GetInitSize().cx, 600);
    l.root->SetPos({0, 0, 600, 400});
    EXPECT_EQ(l.Pos(L"c").right, 220);
    EXPECT_EQ(l.Pos(L"c").bottom, 80);
    l.pm.SetDpi(96);
    ASSERT_TRUE(GetObjectW(l.pm.GetFont(0), sizeof lf, &lf));
    EXPECT_EQ(lf.lfHeight, -14);
}

}  // namespace
