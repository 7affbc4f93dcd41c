#pragma once
#include <windows.h>
#include <string>
#include "toolkit/base/AttributeParse.h"
#include "ImageInfo.h"

// Text alignment bits (DrawText flags are derived from them).
enum : UINT {
    UI_ALIGN_LEFT = 0x0,
    UI_ALIGN_CENTER = 0x1,
    UI_ALIGN_RIGHT = 0x2,
    UI_VALIGN_TOP = 0x0,
    UI_VALIGN_CENTER = 0x10,
    UI_VALIGN_BOTTOM = 0x20,
};

// Drawing primitives of the controls. Colours are ARGB; alpha 0 draws nothing.
// GDI's own colour of an ARGB one; its alpha is the caller's to honour.
inline COLORREF ColorRefOf(DWORD argb) {
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}
void FillColor(HDC hDC, const RECT& rc, DWORD argb);
void DrawBorder(HDC hDC, const RECT& rc, DWORD argb, int size);
// Draws `image` into `rcControl` as `attr` says (source, dest, nine-grid corners, fade),
// blending by its alpha.
void DrawImageAttribute(HDC hDC, const RECT& rcControl, const TImageInfo& image, const TImageAttribute& attr);
// `out` becomes `image`'s shape (its alpha) filled with the opaque colour `argb`.
bool TintImage(const TImageInfo& image, DWORD argb, TImageInfo& out);
// Text in a font, colour and alignment (UI_ALIGN_* | UI_VALIGN_* bits).
void DrawTextUI(HDC hDC, const RECT& rc, const std::wstring& text, DWORD argb, HFONT font, UINT align,
                bool multiLine, bool endEllipsis);
// DrawText flags of the toolkit's alignment bits.
UINT TextFormatOf(UINT align, bool multiLine, bool endEllipsis);
// AlphaBlend of the system library (premultiplied source).
BOOL AlphaBlendUI(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, int scx, int scy,
                  BYTE alpha);
