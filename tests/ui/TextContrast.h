// WCAG 2.x contrast of what a window shows: text or an icon found by comparing two pictures of
// the same window, one with the text (or icon) and one without.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Relative luminance of an sRGB colour (0x00RRGGBB), 0 for black to 1 for white.
double RelativeLuminance(DWORD rgb);
// (L1 + 0.05) / (L2 + 0.05), the lighter over the darker: 1 to 21.
double ContrastRatio(DWORD a, DWORD b);

struct TContrast {
    bool found = false;    // the two pictures differ inside the rectangle
    DWORD ink = 0;         // the text's (icon's) colour: the pixel that differs most
    DWORD background = 0;  // the background pixel under the glyphs' box nearest the ink in luminance
    RECT box = {};         // the glyphs' box, in picture coordinates
    double ratio = 0;
};

// Pictures are 0x00RRGGBB, top-down, `width` pixels a row. Only pixels inside `rc` count.
TContrast MeasureContrast(const std::vector<DWORD>& with, const std::vector<DWORD>& without, int width,
                          const RECT& rc);

// The ratio WCAG 2.x asks of text of this size: 3 for large text (18 pt, or 14 pt bold, and
// larger), 4.5 for the rest.
double RequiredTextRatio(double points, bool bold);
