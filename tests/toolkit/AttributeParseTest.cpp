/*
 * Checks the parsers that turn attribute text into colours, rectangles, fractions, image settings,
 * integers and booleans. Most tests run a table or a list of texts through one parser, and
 * accepted texts are also compared by value. For refused texts only the return value is checked,
 * so nothing is promised about what the out parameter then holds. The functions are called
 * directly, without a window or message loop.
 */
#include "toolkit/base/AttributeParse.h"
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>

namespace {

// argb counts only when ok is true; the 0 in refused rows is a filler.
struct ColorCase {
    const wchar_t* text;
    bool ok;
    DWORD argb;
};

// Eight digits are read as alpha, red, green, blue. Six digits get alpha FF, so #112233 gives
// 0xFF112233, while #00112233 stays fully transparent. Blanks around the text are accepted; a
// missing #, five or nine digits, or a G are refused.
TEST(AttributeParse, ColoursTakeAlphaOrAreOpaque) {
    const ColorCase cases[] = {
        {L"#FF112233", true, 0xFF112233},
        {L"#00112233", true, 0x00112233},
        {L"#112233", true, 0xFF112233},
        {L"#abcdef", true, 0xFFABCDEF},
        {L" #80FFFFFF ", true, 0x80FFFFFF},
        {L"112233", false, 0},
        {L"#12345", false, 0},
        {L"#1122334G", false, 0},
        {L"", false, 0},
        {L"#FF1122334", false, 0},
    };
    for (const ColorCase& c : cases) {
        // No row expects this value, so a parser that reports success without writing its result
        // is caught.
        DWORD argb = 0xDEADBEEF;
        EXPECT_EQ(ParseColorValue(c.text, argb), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(argb, c.argb) << c.text;
        }
    }
}

TEST(AttributeParse, RectanglesNeedFourIntegers) {
    // Blanks around a number and a minus sign are accepted. A missing or fifth number, a fraction
    // or a letter is refused, and so is 99999999999, which does not fit the 32-bit LONG of a RECT.
    struct Case {
        const wchar_t* text;
        bool ok;
        RECT rc;
    } cases[] = {
        {L"1,2,3,4", true, {1, 2, 3, 4}},
        {L" 10 , -20,30,40 ", true, {10, -20, 30, 40}},
        {L"1,2,3", false, {}},
        {L"1,2,3,4,5", false, {}},
        {L"1,2,x,4", false, {}},
        {L"1.5,2,3,4", false, {}},
        {L"", false, {}},
        {L"99999999999,0,0,0", false, {}},
    };
    for (const Case& c : cases) {
        // -7 appears in no expected rectangle, so a side left unwritten shows.
        RECT rc = {-7, -7, -7, -7};
        EXPECT_EQ(ParseRectValue(c.text, rc), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(rc.left, c.rc.left) << c.text;
            EXPECT_EQ(rc.top, c.rc.top) << c.text;
            EXPECT_EQ(rc.right, c.rc.right) << c.text;
            EXPECT_EQ(rc.bottom, c.rc.bottom) << c.text;
        }
    }
}

TEST(AttributeParse, FractionsAreFourDecimals) {
    float f[4] = {};
    ASSERT_TRUE(ParseFractions(L"0,0.25,0.5,1", f));
    // Slot 0 is expected to be 0, which f holds from the start, so the checks begin at slot 1.
    EXPECT_FLOAT_EQ(f[1], 0.25f);
    EXPECT_FLOAT_EQ(f[2], 0.5f);
    EXPECT_FLOAT_EQ(f[3], 1.f);
    EXPECT_FALSE(ParseFractions(L"0,0,0.5", f));
    EXPECT_FALSE(ParseFractions(L"0,0,abc,1", f));
    // An empty part between two commas is an error, not a 0.
    EXPECT_FALSE(ParseFractions(L"0,,0.5,1", f));
}

// The program reads fractions without the C library's float reader; each notation a layout
// may write must still give that reader's float, bit for bit.
TEST(AttributeParse, FractionsReadAsTheCLibraryReadsThem) {
    // Covers signs, a missing digit before or after the point, exponents, leading zeros and more
    // digits than a float can hold. For example, 16777217 is 2^24 + 1, which no float represents;
    // it is rounded to 16777216.
    const wchar_t* const numbers[] = {
        L"0",        L"1",          L"-1",         L"+0.5",      L"0.1",        L"0.2",
        L"0.3",      L"0.7",        L".5",         L"5.",        L"0.333333",   L"0.6666667",
        L"1e-1",     L"2.5E+2",     L"-0.0",       L"123456789", L"3.14159265", L"0.000001",
        L"1e-7",     L"16777217",   L"0.1000000001", L"99999999999999999999999", L"1e38",
        L"0.00000000000000000000000000000000000001", L"0012.50",  L"4.2e0"};
    for (const wchar_t* number : numbers) {
        // The number under test is the fourth fraction, so its result is read from f[3].
        std::wstring text = std::wstring(L"0,0,0,") + number;
        float f[4] = {};
        ASSERT_TRUE(ParseFractions(text, f)) << text;
        const float expected = std::wcstof(number, nullptr);
        // Compares the bits because == takes -0.0 and 0.0 as equal and would miss a lost sign.
        EXPECT_EQ(0, std::memcmp(&f[3], &expected, sizeof expected))
            << text << ": " << f[3] << " instead of " << expected;
    }
    float f[4] = {};
    // Some of these would pass with wcstof, which accepts nan and 0x10 and reads 1.2.3 as 1.2.
    // Here the whole part has to be a plain decimal number.
    for (const wchar_t* text : {L"0,0,0,.", L"0,0,0,-", L"0,0,0,1e", L"0,0,0,1e+", L"0,0,0,nan",
                                L"0,0,0,0x10", L"0,0,0,1.2.3", L"0,0,0,1 2"}) {
        EXPECT_FALSE(ParseFractions(text, f)) << text;
    }
}

TEST(AttributeParse, ImageAttributeIsAPathOrKeyedParts) {
    TImageAttribute attr;
    ASSERT_TRUE(ParseImageAttribute(L"btn/close.png", attr));
    EXPECT_EQ(attr.file, L"btn/close.png");
    EXPECT_FALSE(attr.hasSource);
    EXPECT_FALSE(attr.hasDest);
    // Without a fade key the value is 255.
    EXPECT_EQ(attr.fade, 255);

    ASSERT_TRUE(ParseImageAttribute(
        L"file='bk/bg.png' source='0,0,40,20' dest='1,2,41,22' corner='3,3,3,3' fade='128'", attr));
    EXPECT_EQ(attr.file, L"bk/bg.png");
    EXPECT_TRUE(attr.hasSource);
    EXPECT_EQ(attr.source.right, 40);
    EXPECT_EQ(attr.source.bottom, 20);
    EXPECT_TRUE(attr.hasDest);
    EXPECT_EQ(attr.dest.left, 1);
    EXPECT_EQ(attr.dest.bottom, 22);
    EXPECT_EQ(attr.corner.top, 3);
    EXPECT_EQ(attr.fade, 128);

    // In order: no text, no file, a fade of 300, a quote that is never closed, and a rectangle
    // with two numbers instead of four.
    const wchar_t* bad[] = {L"", L"source='0,0,1,1'", L"file='a.png' fade='300'", L"file='a.png",
                            L"file='a.png' dest='1,2'"};
    for (const wchar_t* text : bad) EXPECT_FALSE(ParseImageAttribute(text, attr)) << text;
}

TEST(AttributeParse, IntegersAndBooleans) {
    long long v = 0;
    EXPECT_TRUE(ParseIntValue(L"4097", v));
    EXPECT_EQ(v, 4097);
    EXPECT_TRUE(ParseIntValue(L"-3", v));
    EXPECT_EQ(v, -3);
    // The whole text has to be a number; leading digits are not enough.
    EXPECT_FALSE(ParseIntValue(L"12px", v));
    EXPECT_FALSE(ParseIntValue(L"", v));
    EXPECT_TRUE(ParseBoolValue(L"true"));
    EXPECT_FALSE(ParseBoolValue(L"false"));
    // The function returns only the value, so a word it does not know cannot be told from "false".
    EXPECT_FALSE(ParseBoolValue(L"TRUEISH"));
}

}  // namespace
