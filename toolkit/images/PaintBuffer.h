#pragma once
#include <windows.h>
#include "toolkit/base/GdiObject.h"

// A top-down 32-bit DIB section of cx by cy for `dc` (null: the screen), its pixels in `bits`;
// null when it cannot be made.
HBITMAP CreateTopDownDib(HDC dc, int cx, int cy, void** bits);

// The off-screen 32-bit surface a window is painted into before it is copied to the screen.
class CPaintBuffer {
public:
    ~CPaintBuffer();
    // A memory DC of at least cx by cy, kept between paints; null when it cannot be made.
    HDC Prepare(HDC screen, int cx, int cy);

private:
    void Release();
    CMemoryDcHandle m_dc;
    HGDIOBJ m_oldBitmap = nullptr;
    CGdiObject<HBITMAP> m_bitmap;
    int m_cx = 0;
    int m_cy = 0;
};
