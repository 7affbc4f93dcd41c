/*
 * Checks the window geometry functions as pure arithmetic, with no window involved. Each test
 * walks a table of inputs and expected results and adds a label or the input to a failure, so the
 * row can be found. The rows sit on the edges where rounding, clamping or an off-by-one would
 * show.
 */
#include "toolkit/base/WindowGeometry.h"
#include <gtest/gtest.h>

namespace {

struct CenterCase {
    const char* what;
    RECT center;
    SIZE size;
    RECT work;
    POINT expected;
};

TEST(WindowGeometry, CentringTruncatesAndStaysInTheWorkArea) {
    const RECT work = {0, 0, 1280, 1024};
    // The expected origin is the centre minus half the size, then kept inside the work area. Over
    // the owner at {100, 100, 700, 500} the centre is (400, 300), and minus (180, 90) that gives
    // (220, 210). Near the right edge 1250 - 180 = 1070 is pulled back to 1280 - 360 = 920. In the
    // last row -5 / 2 is -2 and 3 / 2 is 1, hence -3.
    const CenterCase cases[] = {
        {"centred on the work area", {0, 0, 1280, 1024}, {600, 400}, work, {340, 312}},
        {"odd sizes truncate", {0, 0, 1281, 1025}, {601, 401}, work, {340, 312}},
        {"centred over an owner", {100, 100, 700, 500}, {360, 180}, work, {220, 210}},
        {"owner near the left edge", {-300, 100, 100, 300}, {360, 180}, work, {0, 110}},
        {"owner near the right edge", {1100, 100, 1400, 300}, {360, 180}, work, {920, 110}},
        {"owner near the top edge", {100, -200, 500, 0}, {360, 180}, work, {120, 0}},
        {"owner near the bottom edge", {100, 950, 500, 1100}, {360, 180}, work, {120, 844}},
        {"box larger than the area keeps its left edge on the area",
         {0, 0, 1280, 1024},
         {1400, 1100},
         work,
         {0, 0}},
        {"work area not at the origin",
         {1280, 0, 2560, 1000},
         {600, 400},
         {1280, 0, 2560, 1000},
         {1620, 300}},
        {"negative centre truncates toward zero", {-5, -5, 0, 0}, {3, 3}, {-100, -100, 100, 100}, {-3, -3}},
    };
    for (const CenterCase& c : cases) {
        // The window's present place, (500, 500), must not influence the result; only its size
        // does.
        const RECT window = {500, 500, 500 + c.size.cx, 500 + c.size.cy};
        const POINT p = ComputeCenteredOrigin(c.center, window, c.work);
        EXPECT_EQ(p.x, c.expected.x) << c.what;
        EXPECT_EQ(p.y, c.expected.y) << c.what;
    }
}

TEST(WindowGeometry, CaptionBandUsesInsetsAndHalfOpenBounds) {
    const RECT client = {0, 0, 600, 400};
    const RECT caption = {10, 0, 40, 36};  // left inset, top, right inset, bottom
    // The band runs from x = 10 up to 600 - 40 = 560 and from y = 0 up to 36, with both upper ends
    // outside. So (559, 35) is its last pixel.
    struct Case {
        POINT pt;
        bool inside;
    } cases[] = {
        {{10, 0}, true},    {{9, 0}, false},    {{559, 35}, true}, {{560, 10}, false},
        {{300, 36}, false}, {{300, -1}, false}, {{300, 20}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsInCaptionBand(client, caption, c.pt), c.inside) << c.pt.x << "," << c.pt.y;
    // No caption set: nothing is in the band.
    EXPECT_FALSE(IsInCaptionBand(client, RECT{0, 0, 0, 0}, POINT{0, 0}));
}

TEST(WindowGeometry, IconSizesRoundUpToMultiplesOf16) {
    // Exact multiples stay as they are, and 0 stays 0 instead of becoming 16.
    const int cases[][2] = {{16, 16}, {17, 32}, {20, 32}, {24, 32}, {32, 32},
                            {33, 48}, {48, 48}, {1, 16},  {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(RoundUpToMultipleOf16(c[0]), c[1]) << c[0];
}

TEST(WindowGeometry, RelativePlacementIsFractionsOfTheParent) {
    const RECT parent = {40, 200, 440, 210};  // 400 x 10
    const RECT none = {0, 0, 0, 0};
    // Fractions of the parent's size are added to its origin, then the offsets. In the last row
    // the right edge is 40 + 0.5 * 400 - 2 = 238.
    struct Case {
        float l, t, r, b;
        RECT offsets;
        RECT expected;
    } cases[] = {
        {0.f, 0.f, 0.01f, 1.f, none, {40, 200, 44, 210}},
        {0.f, 0.f, 0.96f, 1.f, none, {40, 200, 424, 210}},
        {0.f, 0.f, 1.f, 1.f, none, {40, 200, 440, 210}},
        {0.f, 0.f, 0.f, 1.f, none, {40, 200, 40, 210}},
        {0.25f, 0.f, 0.75f, 0.5f, none, {140, 200, 340, 205}},
        {0.f, 0.f, 0.5f, 1.f, {2, 1, -2, -1}, {42, 201, 238, 209}},
    };
    for (const Case& c : cases) {
        RECT rc = ComputeRelativeRect(parent, c.l, c.t, c.r, c.b, c.offsets);
        EXPECT_EQ(rc.left, c.expected.left) << c.r;
        EXPECT_EQ(rc.top, c.expected.top) << c.r;
        EXPECT_EQ(rc.right, c.expected.right) << c.r;
        EXPECT_EQ(rc.bottom, c.expected.bottom) << c.r;
    }
    // Every step of a 5 % progress fill lands on the pixel it should.
    for (int tag = 1; tag <= 96; tag += 5) {
        // One percent of 400 is 4 pixels, so tag 51 must give 204. Most of these fractions are not
        // exact as floats, so cutting off instead of rounding could lose a pixel.
        RECT rc = ComputeRelativeRect(parent, 0.f, 0.f, static_cast<float>(tag) / 100.f, 1.f, none);
        EXPECT_EQ(rc.right - rc.left, tag * 4) << tag;
    }
}

}  // namespace
