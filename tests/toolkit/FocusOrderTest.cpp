/*
 * Checks the order in which Tab visits controls and the step from one to the next. Controls are
 * given as named rectangles in tree order; a helper has them ordered and joins the names, so one
 * string comparison covers a whole order. The stepping table works on plain indices.
 */
#include "toolkit/window/FocusOrder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Named {
    const char* name;
    RECT rc;
    // False marks a control of the frame, such as a caption button, visited after those on the
    // page.
    bool onPage;
};

// The names in the order Tab visits them.
std::string OrderOf(const std::vector<Named>& controls) {
    std::vector<TFocusCandidate> candidates;
    for (const Named& c : controls) {
        TFocusCandidate candidate;
        candidate.rc = c.rc;
        candidate.bOnPage = c.onPage;
        candidates.push_back(candidate);
    }
    std::string out;
    // The indices refer to candidates, filled in the order of controls, so the same index finds
    // the name.
    for (size_t i : ComputeFocusOrder(candidates))
        out += (out.empty() ? "" : " ") + std::string(controls[i].name);
    return out;
}

// The row rule in numbers: button spans 44 to 80, middle 62, and field starts at 50, so they share
// a row and the smaller left goes first. In the next case the middle is 65 and right starts at 70,
// which opens a new row.
TEST(FocusOrder, ReadingOrderPageFirstThenTheFrame) {
    const struct {
        const char* what;
        std::vector<Named> controls;  // in tree order
        const char* order;
    } cases[] = {
        {"setup page: caption buttons come first in the tree, last for Tab",
         {{"min", {520, 8, 552, 40}, false},
          {"close", {556, 8, 588, 40}, false},
          {"path", {40, 216, 464, 250}, true},
          {"browse", {476, 216, 560, 250}, true},
          {"desktop", {40, 266, 230, 290}, true},
          {"startmenu", {250, 266, 440, 290}, true},
          {"install", {210, 318, 390, 362}, true}},
         "path browse desktop startmenu install min close"},
        {"finished page",
         {{"min", {520, 8, 552, 40}, false},
          {"close", {556, 8, 588, 40}, false},
          {"start", {210, 330, 390, 374}, true}},
         "start min close"},
        {"box: no pages, reading order alone",
         {{"cancel", {280, 158, 376, 192}, false}, {"ok", {172, 158, 268, 192}, false}},
         "ok cancel"},
        {"a button a few pixels higher than the field beside it is still on its row",
         {{"button", {300, 44, 380, 80}, true},
          {"field", {20, 50, 280, 76}, true},
          {"below", {20, 81, 100, 100}, true}},
         "field button below"},
        {"a control starting below the middle of the row's first one opens a new row",
         {{"right", {300, 70, 380, 90}, true}, {"left", {20, 50, 280, 80}, true}},
         "left right"},
        {"equal places keep the tree order",
         {{"first", {10, 10, 20, 20}, true}, {"second", {10, 10, 20, 20}, true}},
         "first second"},
        {"nothing to visit", {}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(OrderOf(c.controls), c.order) << c.what;
}

// A current past the end, 9 of 3, starts over at 0; with a count of 0 there is nowhere to go and
// the result is -1.
TEST(FocusOrder, TabAndShiftTabWrapAroundAndStartAtAnEnd) {
    const struct {
        size_t count;
        int current;
        bool backwards;
        int next;
    } cases[] = {
        {7, -1, false, 0}, {7, -1, true, 6},  // nothing focused: first or last
        {7, 0, false, 1},  {7, 6, false, 0},  // forwards, wrapping after the last
        {7, 0, true, 6},   {7, 3, true, 2},   // backwards, wrapping before the first
        {1, 0, false, 0},  {1, 0, true, 0},   // a single control keeps the focus
        {3, 9, false, 0},  {0, -1, false, -1}, {0, 0, true, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StepFocus(c.count, c.current, c.backwards), c.next)
            << c.count << " " << c.current << " " << c.backwards;
}

}  // namespace
