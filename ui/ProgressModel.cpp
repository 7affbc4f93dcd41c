/*
 * Stateless arithmetic that turns a tag into the next tag, the bar's right edge and the percentage
 * text.
 */
#include "ui/ProgressModel.h"

#include <stdio.h>

float ProgressFraction(int tag) { return static_cast<float>(tag) / 100.0f; }

ProgressTick NextProgressTick(int tag) {
    // From 1 the tags run 6, 11 and so on to 91 and 96; the tick at 96 stops.
    if (tag >= kProgressStopTag) return ProgressTick{true, tag, ProgressFraction(tag)};
    const int next = tag + kProgressStep;
    return ProgressTick{false, next, ProgressFraction(next)};
}

std::wstring ProgressPercentText(float right) {
    const float clamped = right < 0.0f ? 0.0f : right > 1.0f ? 1.0f : right;
    // The system's formatter: std::to_wstring would bring a second printf family along.
    wchar_t text[8] = {};
    _snwprintf(text, 7, L"%d%%", static_cast<int>(clamped * 100.0f + 0.5f));
    return text;
}
