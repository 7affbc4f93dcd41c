// The simulated progress of the install: a whole percentage kept in the progress control's
// tag, shown as the right edge of its relative placement. The worker sends no progress, so
// the bar walks on its own timer and stops short of full until the outcome arrives.
#pragma once

#include <string>

const int kProgressTimerId = 4097;  // per-control timer on "progress_val"
const unsigned kProgressIntervalMs = 40;
const int kProgressStartTag = 1;  // tag when the install starts
const int kProgressStopTag = 95;  // a tick at or past this kills the timer
const int kProgressStep = 5;

// The right fraction for a tag: tag / 100 in single precision.
float ProgressFraction(int tag);

// One timer tick: either the timer stops (tag unchanged), or the tag grows by one step.
struct ProgressTick {
    bool bStop;
    int nTag;
    float fRight;
};
ProgressTick NextProgressTick(int tag);

// What a screen reader is told of a right fraction: the filled share in whole percent ("96%").
std::wstring ProgressPercentText(float right);
