#pragma once
#include <windows.h>

// Pure arithmetic behind window placement and hit testing, kept apart so that it can be
// checked with tables of cases.

// Top-left corner of a window of the size of `window` centred on `center`, then moved back
// inside `workArea`: a left edge left of the area is set to the area's left, else a right
// edge beyond the area's right moves the window left; the same for top and bottom.
// Divisions truncate toward zero.
POINT ComputeCenteredOrigin(const RECT& center, const RECT& window, const RECT& workArea);

// True when the client point lies in the caption band: left and right of `caption` are
// insets from the client rectangle's edges, top and bottom are client coordinates.
bool IsInCaptionBand(const RECT& client, const RECT& caption, POINT pt);

// Icon sizes are raised to the nearest multiple of 16 at or above them.
int RoundUpToMultipleOf16(int value);

// Relative placement: the rectangle given by four fractions (left, top, right, bottom) of
// `parent`, each edge then moved by the matching offset of `offsets`. Fractions map to
// pixels rounding to the nearest pixel.
RECT ComputeRelativeRect(const RECT& parent, float left, float top, float right, float bottom,
                         const RECT& offsets);
