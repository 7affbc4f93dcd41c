/*
 * Turns a list of control rectangles into the sequence Tab follows, and steps through that
 * sequence with wrap-around. ComputeFocusOrder splits the candidates by bOnPage and has
 * AppendInReadingOrder sort each group into rows. The sorting works on indices into the caller's
 * list, so the candidates themselves stay where they are.
 */
#include "FocusOrder.h"

namespace {
// A stable insertion sort: a page holds a handful of controls, and the library's stable sort
// would add its buffered merging to the program for them.
template <typename Less>
void StableSort(size_t* first, size_t* last, Less less) {
    for (size_t* i = first; i != last; ++i) {
        const size_t value = *i;
        size_t* j = i;
        for (; j != first && less(value, *(j - 1)); --j) *j = *(j - 1);
        *j = value;
    }
}

void AppendInReadingOrder(const std::vector<TFocusCandidate>& all, std::vector<size_t> group,
                          std::vector<size_t>& out) {
    StableSort(group.data(), group.data() + group.size(), [&all](size_t a, size_t b) {
        if (all[a].rc.top != all[b].rc.top) return all[a].rc.top < all[b].rc.top;
        return all[a].rc.left < all[b].rc.left;
    });
    size_t rowStart = 0;
    while (rowStart < group.size()) {
        const RECT& first = all[group[rowStart]].rc;
        const LONG rowMiddle = first.top + (first.bottom - first.top) / 2;
        // With a button at top 96, bottom 126 and a field at top 100, the middle is 111, so the
        // field joins the row; the sort by left below then puts it first if it stands left of the
        // button.
        size_t rowEnd = rowStart + 1;
        while (rowEnd < group.size() && all[group[rowEnd]].rc.top < rowMiddle) ++rowEnd;
        StableSort(group.data() + rowStart, group.data() + rowEnd,
                   [&all](size_t a, size_t b) { return all[a].rc.left < all[b].rc.left; });
        out.insert(out.end(), group.begin() + static_cast<std::ptrdiff_t>(rowStart),
                   group.begin() + static_cast<std::ptrdiff_t>(rowEnd));
        rowStart = rowEnd;
    }
}
}  // namespace

std::vector<size_t> ComputeFocusOrder(const std::vector<TFocusCandidate>& candidates) {
    std::vector<size_t> page, frame, order;
    for (size_t i = 0; i < candidates.size(); ++i) (candidates[i].bOnPage ? page : frame).push_back(i);
    AppendInReadingOrder(candidates, page, order);
    AppendInReadingOrder(candidates, frame, order);
    return order;
}

int StepFocus(size_t count, int current, bool backwards) {
    if (count == 0) return -1;
    const int n = static_cast<int>(count);
    if (current < 0 || current >= n) return backwards ? n - 1 : 0;
    // Adding n keeps the remainder from going negative: with 3 entries, back from 0 gives (0 + 3 -
    // 1) % 3 = 2.
    return backwards ? (current + n - 1) % n : (current + 1) % n;
}
