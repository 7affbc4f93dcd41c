#pragma once
#include <windows.h>
#include <cstddef>
#include <vector>

// Where Tab takes the keyboard focus, as pure logic so that it is tested without a window.
struct TFocusCandidate {
    RECT rc = {0, 0, 0, 0};
    // On the page being shown (inside a tab layout) rather than the window's frame: the page is
    // what the user came for, so its controls come first and the caption buttons last.
    bool bOnPage = false;
};

// Indices of the candidates in the order Tab visits them: the page's controls, then the
// others; each group in reading order, row by row from the top, left to right in a row. A
// control whose top lies above the middle of the row's first control joins that row, so a
// button a few pixels higher than the field beside it still follows the field.
std::vector<size_t> ComputeFocusOrder(const std::vector<TFocusCandidate>& candidates);

// The position in an order of `count` entries that Tab (or Shift+Tab) moves to from
// `current`; `current` < 0 when nothing in the order has the focus. -1 for an empty order.
int StepFocus(size_t count, int current, bool backwards);
