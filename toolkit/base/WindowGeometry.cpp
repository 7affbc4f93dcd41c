/*
 * Computes window positions, hit tests and rectangles from the arguments alone, without window
 * calls or shared state.
 */
#include "WindowGeometry.h"
#include <cmath>

POINT ComputeCenteredOrigin(const RECT& center, const RECT& window, const RECT& workArea) {
    const long width = window.right - window.left;
    const long height = window.bottom - window.top;
    long x = (center.left + center.right) / 2 - width / 2;
    long y = (center.top + center.bottom) / 2 - height / 2;
    if (x < workArea.left)
        x = workArea.left;
    else if (x + width > workArea.right)
        x = workArea.right - width;
    if (y < workArea.top)
        y = workArea.top;
    else if (y + height > workArea.bottom)
        y = workArea.bottom - height;
    return {x, y};
}

bool IsInCaptionBand(const RECT& client, const RECT& caption, POINT pt) {
    // Left and top edges count as inside, right and bottom do not. With a client 400 wide from 0
    // and caption {0, 0, 80, 30}, x runs from 0 to 319 and y from 0 to 29.
    return pt.x >= client.left + caption.left && pt.x < client.right - caption.right && pt.y >= caption.top &&
           pt.y < caption.bottom;
}

int RoundUpToMultipleOf16(int value) {
    if (value <= 0) return 0;
    // 16 stays 16 and 17 becomes 32.
    return (value + 15) / 16 * 16;
}

RECT ComputeRelativeRect(const RECT& parent, float left, float top, float right, float bottom,
                         const RECT& offsets) {
    const float w = static_cast<float>(parent.right - parent.left);
    const float h = static_cast<float>(parent.bottom - parent.top);
    RECT rc;
    // A left fraction of 0.25 in a parent starting at 100 and 200 wide gives 100 + 50; an offset
    // of 5 makes it 155.
    rc.left = parent.left + std::lround(left * w) + offsets.left;
    rc.top = parent.top + std::lround(top * h) + offsets.top;
    rc.right = parent.left + std::lround(right * w) + offsets.right;
    rc.bottom = parent.top + std::lround(bottom * h) + offsets.bottom;
    return rc;
}
