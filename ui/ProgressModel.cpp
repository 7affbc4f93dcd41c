#include "ui/ProgressModel.h"

float ProgressFraction(int tag) {
    return static_cast<float>(tag) / 100.0f;
}

ProgressTick NextProgressTick(int tag) {
    if (tag >= kProgressStopTag) return ProgressTick{true, tag, ProgressFraction(tag)};
    const int next = tag + kProgressStep;
    return ProgressTick{false, next, ProgressFraction(next)};
}
