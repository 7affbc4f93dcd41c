#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "AttributeParse.h"

// Layouts are written for 96 DPI (100 %); a window at another DPI takes every length of its
// layout through these. At 96 each is the identity, so an unscaled window is drawn exactly as
// its layout says.
const UINT kBaseDpi = 96;

// value * dpi / 96, rounded to the nearest pixel (halves away from zero).
int ScaleByDpi(int value, UINT dpi);
RECT ScaleByDpi(const RECT& rc, UINT dpi);
SIZE ScaleByDpi(const SIZE& sz, UINT dpi);
// A font's pixel height at `dpi`, rounded down: a font never grows faster than the boxes around
// its text, so a text that fits on a line at 100 % fits at every scale (14 px at 125 % is 17,
// not 18).
int ScaleFontByDpi(int pixels, UINT dpi);
// An image attribute whose source, destination and corners are taken into the pixels of an
// image drawn for `dpi` (its size is the base image's scaled by ScaleByDpi).
TImageAttribute ScaleImageAttribute(const TImageAttribute& attr, UINT dpi);

// Image variants of a skin for higher scales sit beside each image: "bk/bg.png" at 150 % is
// "bk/bg@1.5x.png", at 200 % "bk/bg@2x.png".
struct TImageVariant {
    std::wstring path;
    UINT dpi;  // the DPI the variant is drawn for (96 for the image itself)
};
// The paths to try for `dpi`, in order: the variants at or above it from the nearest up, then
// those below it from the nearest down, ending with the image itself. At 96 only the image.
std::vector<TImageVariant> ImageVariantsFor(const std::wstring& path, UINT dpi);

// The DPI a window is shown at: its own where the system tells it (per-monitor aware
// processes), otherwise the system's, 96 when neither can be read.
UINT GetWindowDpi(HWND hWnd);
