/*
 * Draws the primitives that controls are painted with: colour fills, borders, images, tinted
 * copies and text. Colours arrive as ARGB, and anything translucent is premultiplied before it
 * reaches AlphaBlendUI, because the blend expects source pixels in that form. Borders are built
 * from fills, and a nine-part image from single image parts, so the empty-size checks in those
 * helpers also cover degenerate borders and grids.
 */
#include "RenderUI.h"
#include "PaintBuffer.h"
#include "toolkit/base/GdiObject.h"

BOOL AlphaBlendUI(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, int scx, int scy,
                  BYTE alpha) {
    if (cx <= 0 || cy <= 0 || scx <= 0 || scy <= 0) return FALSE;
    // The constant alpha multiplies the per-pixel alpha: 255 leaves the source pixels as they are,
    // lower values fade the whole picture.
    BLENDFUNCTION bf = {AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    // GDI's own blend, which the image library's AlphaBlend only passes on to: the first
    // paint need not load and start that library.
    return ::GdiAlphaBlend(dst, x, y, cx, cy, src, sx, sy, scx, scy, bf);
}

void FillColor(HDC hDC, const RECT& rc, DWORD argb) {
    const BYTE a = static_cast<BYTE>(argb >> 24);
    if (a == 0 || rc.right <= rc.left || rc.bottom <= rc.top) return;
    const COLORREF rgb = ColorRefOf(argb);
    // An opaque fill needs no brush: ExtTextOut with no text and ETO_OPAQUE paints the rectangle
    // in the background colour. The DC keeps that background colour afterwards.
    if (a == 0xFF) {
        ::SetBkColor(hDC, rgb);
        ::ExtTextOutW(hDC, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
        return;
    }
    // One premultiplied pixel stretched over the rectangle.
    void* bits = nullptr;
    CGdiObject<HBITMAP> pixel(CreateTopDownDib(hDC, 1, 1, &bits));
    if (!pixel || !bits) return;
    BYTE* p = static_cast<BYTE*>(bits);
    // Bytes are in BGRA order. For 0x80FF0000, a is 128 and the pixel becomes 0, 0, 128, 128.
    p[0] = static_cast<BYTE>((argb & 0xFF) * a / 255);
    p[1] = static_cast<BYTE>(((argb >> 8) & 0xFF) * a / 255);
    p[2] = static_cast<BYTE>(((argb >> 16) & 0xFF) * a / 255);
    p[3] = a;
    // The order of declaration matters: sel is destroyed first, then mem, then pixel, and GDI does
    // not delete a bitmap that is still selected into a DC.
    CMemoryDcHandle mem(::CreateCompatibleDC(hDC));
    CSelectObject sel(mem.Get(), pixel.Get());
    AlphaBlendUI(hDC, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, mem.Get(), 0, 0, 1, 1, 255);
}

void DrawBorder(HDC hDC, const RECT& rc, DWORD argb, int size) {
    if (size <= 0) return;
    FillColor(hDC, {rc.left, rc.top, rc.right, rc.top + size}, argb);
    FillColor(hDC, {rc.left, rc.bottom - size, rc.right, rc.bottom}, argb);
    // The sides run only between the top and bottom strips, so a translucent colour is not blended
    // twice in the corners. With a height of 10 and size 2 they cover rows 2 to 7.
    FillColor(hDC, {rc.left, rc.top + size, rc.left + size, rc.bottom - size}, argb);
    FillColor(hDC, {rc.right - size, rc.top + size, rc.right, rc.bottom - size}, argb);
}

namespace {

// Opaque images need no blending: a copy is several times faster.
void PutImagePart(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, int scx, int scy,
                  const TImageInfo& image, BYTE fade) {
    // Nine-part drawing depends on this check: a zero corner, or a target too small for its
    // corners, yields parts with no positive size.
    if (cx <= 0 || cy <= 0 || scx <= 0 || scy <= 0) return;
    if (image.hasAlpha || fade != 255) {
        AlphaBlendUI(dst, x, y, cx, cy, src, sx, sy, scx, scy, fade);
    } else if (cx == scx && cy == scy) {
        ::BitBlt(dst, x, y, cx, cy, src, sx, sy, SRCCOPY);
    } else {
        // The default stretch mode combines dropped rows and columns with the kept ones, which
        // spoils colours; COLORONCOLOR simply drops them. The caller's mode is put back
        // afterwards.
        const int oldMode = ::SetStretchBltMode(dst, COLORONCOLOR);
        ::StretchBlt(dst, x, y, cx, cy, src, sx, sy, scx, scy, SRCCOPY);
        ::SetStretchBltMode(dst, oldMode);
    }
}

}  // namespace

void DrawImageAttribute(HDC hDC, const RECT& rcControl, const TImageInfo& image,
                        const TImageAttribute& attr) {
    // The source is clipped to the bitmap, but the destination does not shrink with it. For an
    // image 20 wide, a source of 10 to 30 becomes 10 to 20 and still fills the full target width.
    RECT src = attr.hasSource ? attr.source : RECT{0, 0, image.width, image.height};
    if (src.right > image.width) src.right = image.width;
    if (src.bottom > image.height) src.bottom = image.height;
    if (src.left < 0) src.left = 0;
    if (src.top < 0) src.top = 0;
    if (src.right <= src.left || src.bottom <= src.top) return;
    RECT dst = rcControl;
    // The destination is relative to the control's top left corner and replaces the control's
    // rectangle; it is not clipped to it.
    if (attr.hasDest) {
        dst = {rcControl.left + attr.dest.left, rcControl.top + attr.dest.top,
               rcControl.left + attr.dest.right, rcControl.top + attr.dest.bottom};
    }
    if (dst.right <= dst.left || dst.bottom <= dst.top) return;

    CMemoryDcHandle mem(::CreateCompatibleDC(hDC));
    CSelectObject sel(mem.Get(), image.bitmap.Get());
    const RECT& c = attr.corner;
    const bool nineGrid = c.left || c.top || c.right || c.bottom;
    if (!nineGrid) {
        PutImagePart(hDC, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, mem.Get(), src.left,
                     src.top, src.right - src.left, src.bottom - src.top, image, attr.fade);
        return;
    }
    // Nine parts: the corners keep their size, the edges stretch along one axis, the middle
    // along both.
    const long sx[4] = {src.left, src.left + c.left, src.right - c.right, src.right};
    // Each array holds the four cut lines of one axis. With corners of 10, a source 30 high cuts
    // at 0, 10, 20, 30 and a target 100 high at 0, 10, 90, 100, so the 10 middle rows stretch to
    // 80.
    const long sy[4] = {src.top, src.top + c.top, src.bottom - c.bottom, src.bottom};
    const long dx[4] = {dst.left, dst.left + c.left, dst.right - c.right, dst.right};
    const long dy[4] = {dst.top, dst.top + c.top, dst.bottom - c.bottom, dst.bottom};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            PutImagePart(hDC, dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row], mem.Get(),
                         sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row], image, attr.fade);
}

// Makes a copy that keeps only the image's alpha as a shape and fills it with the tint; the alpha
// byte of argb is ignored. It needs a DIB section, since GetObject gives the full structure and a
// pixel pointer only for those.
bool TintImage(const TImageInfo& image, DWORD argb, TImageInfo& out) {
    DIBSECTION dib = {};
    if (::GetObjectW(image.bitmap.Get(), sizeof dib, &dib) != sizeof dib || !dib.dsBm.bmBits) return false;
    void* bits = nullptr;
    out.bitmap.Reset(CreateTopDownDib(nullptr, image.width, image.height, &bits));
    if (!out.bitmap || !bits) return false;
    out.width = image.width;
    out.height = image.height;
    out.hasAlpha = true;
    const BYTE* from = static_cast<const BYTE*>(dib.dsBm.bmBits);
    BYTE* to = static_cast<BYTE*>(bits);
    for (size_t i = 0, n = static_cast<size_t>(image.width) * image.height * 4; i < n; i += 4) {
        // An image without alpha is all shape.
        const unsigned a = image.hasAlpha ? from[i + 3] : 255;
        // Premultiplied again: tint 0xFF8000 at a = 128 gives blue 0, green 64, red 128.
        to[i] = static_cast<BYTE>((argb & 0xFF) * a / 255);
        to[i + 1] = static_cast<BYTE>(((argb >> 8) & 0xFF) * a / 255);
        to[i + 2] = static_cast<BYTE>(((argb >> 16) & 0xFF) * a / 255);
        to[i + 3] = static_cast<BYTE>(a);
    }
    return true;
}

UINT TextFormatOf(UINT align, bool multiLine, bool endEllipsis) {
    UINT f = DT_NOPREFIX;
    if (align & UI_ALIGN_CENTER)
        f |= DT_CENTER;
    else if (align & UI_ALIGN_RIGHT)
        f |= DT_RIGHT;
    else
        f |= DT_LEFT;
    if (multiLine) {
        // DrawText honours vertical alignment and the end ellipsis is applied here only for single
        // lines, so both are left out; DrawTextUI places a wrapped block itself.
        f |= DT_WORDBREAK | DT_EDITCONTROL;
    } else {
        f |= DT_SINGLELINE;
        if (align & UI_VALIGN_CENTER)
            f |= DT_VCENTER;
        else if (align & UI_VALIGN_BOTTOM)
            f |= DT_BOTTOM;
        if (endEllipsis) f |= DT_END_ELLIPSIS;
    }
    return f;
}

void DrawTextUI(HDC hDC, const RECT& rc, const std::wstring& text, DWORD argb, HFONT font, UINT align,
                bool multiLine, bool endEllipsis) {
    // Only a fully transparent colour is skipped; GDI text has no alpha, so any other alpha value
    // draws solid text.
    if (text.empty() || (argb >> 24) == 0 || rc.right <= rc.left) return;
    CSelectObject sel(hDC, font);
    ::SetBkMode(hDC, TRANSPARENT);
    ::SetTextColor(hDC, ColorRefOf(argb));
    const UINT format = TextFormatOf(align, multiLine, endEllipsis);
    RECT r = rc;
    if (multiLine && (align & (UI_VALIGN_CENTER | UI_VALIGN_BOTTOM))) {
        // DrawText centres only single lines: measure the wrapped block and place it.
        RECT calc = rc;
        ::DrawTextW(hDC, text.c_str(), static_cast<int>(text.size()), &calc, format | DT_CALCRECT);
        const long h = calc.bottom - calc.top;
        const long room = rc.bottom - rc.top;
        // With room 100 and a block 40 high, centring moves the top down by 30 and bottom
        // alignment by 60. A block taller than the room starts at the top, so its first lines stay
        // visible.
        if (h < room) r.top += (align & UI_VALIGN_CENTER) ? (room - h) / 2 : room - h;
    }
    ::DrawTextW(hDC, text.c_str(), static_cast<int>(text.size()), &r, format);
}
