/*
 * Steps the installer's progress arithmetic as plain function calls, with no window or timer. One
 * test feeds each returned tag into the next tick until a stop; the others check single ticks, the
 * fraction and the spoken percentage at chosen values.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ui/ProgressModel.h"

namespace {

// From the start at 1 the bar walks in steps of 5 until the tick that finds 95 or more.
TEST(ProgressModel, WalksFromTheStartTo96AndStopsOnTheTwentiethTick) {
    std::vector<int> tags;
    int tag = kProgressStartTag;
    int ticks = 0;
    for (;;) {
        ++ticks;
        // Ends the test if no tick ever stops, instead of looping forever.
        ASSERT_LT(ticks, 100) << "the timer never stops";
        const ProgressTick tick = NextProgressTick(tag);
        if (tick.bStop) {
            EXPECT_EQ(tick.nTag, tag) << "a stopping tick keeps the tag";
            break;
        }
        // Reached by moving ticks only, so 20 ticks leave 19 tags.
        tags.push_back(tick.nTag);
        tag = tick.nTag;
    }
    const std::vector<int> expected = {6,  11, 16, 21, 26, 31, 36, 41, 46, 51,
                                       56, 61, 66, 71, 76, 81, 86, 91, 96};
    EXPECT_EQ(tags, expected);
    EXPECT_EQ(ticks, 20);
}

// The fraction is the single-precision quotient: 0.96f, not the double 0.96 narrowed later
// from a different computation, and never above 1.
TEST(ProgressModel, FractionIsTheSinglePrecisionQuotient) {
    const struct {
        int tag;
        float right;
    } cases[] = {{1, 0.01f}, {6, 0.06f}, {51, 0.51f}, {96, 0.96f}, {100, 1.0f}};
    for (const auto& c : cases) {
        // Exact float comparison, with no tolerance.
        EXPECT_EQ(ProgressFraction(c.tag), c.right) << c.tag;
    }
    const ProgressTick tick = NextProgressTick(91);
    EXPECT_FALSE(tick.bStop);
    EXPECT_EQ(tick.nTag, 96);
    EXPECT_EQ(tick.fRight, 0.96f);
}

// The walk jumps from 91 to 96, so the boundary between 94 and 95 is checked directly.
TEST(ProgressModel, StopsAtOrPastTheLimitWhateverTheTag) {
    for (int tag : {95, 96, 100, 1000}) EXPECT_TRUE(NextProgressTick(tag).bStop) << tag;
    for (int tag : {0, 1, 89, 94}) EXPECT_FALSE(NextProgressTick(tag).bStop) << tag;
}

TEST(ProgressModel, ReaderHearsTheFilledShareInWholePercent) {
    // 0.29f is stored just below 0.29: truncating its hundredfold in double precision would give
    // 28. Shares outside 0 to 1 are clamped, so -0.5 reads 0%.
    const struct {
        float right;
        const wchar_t* text;
    } cases[] = {{ProgressFraction(1), L"1%"},
                 {ProgressFraction(6), L"6%"},
                 {ProgressFraction(96), L"96%"},
                 {0.29f, L"29%"},
                 {0.57f, L"57%"},
                 {1.0f, L"100%"},
                 {0.0f, L"0%"},
                 {-0.5f, L"0%"},
                 {1.5f, L"100%"}};
    for (const auto& c : cases) EXPECT_EQ(ProgressPercentText(c.right), c.text) << c.right;
}

}  // namespace
