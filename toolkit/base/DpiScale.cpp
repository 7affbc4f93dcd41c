/*
 * Converts layout lengths, font heights and image attributes from 96 DPI to a window's DPI, and
 * lists the image files to try at that DPI. GetWindowDpi supplies the DPI that the other functions
 * can be given; they keep no state of their own.
 */
#include "DpiScale.h"
#include "GdiObject.h"
#include <iterator>

int ScaleByDpi(int value, UINT dpi) {
    // A DPI of 0 counts as unscaled.
    if (dpi == kBaseDpi || dpi == 0) return value;
    return ::MulDiv(value, static_cast<int>(dpi), static_cast<int>(kBaseDpi));
}

int ScaleFontByDpi(int pixels, UINT dpi) {
    if (dpi == 0) return pixels;
    // In double, exact for every int and DPI: a 64-bit integer division would bring the
    // runtime's division helper into the program for this one line.
    return static_cast<int>(static_cast<double>(pixels) * dpi / kBaseDpi);
}

// Each edge is scaled by itself, so rectangles that share an edge still share it, but a width can
// differ from the scaled width: at 144 DPI edges 1 and 2 become 2 and 3, one pixel apart, while a
// length of 1 becomes 2.
RECT ScaleByDpi(const RECT& rc, UINT dpi) {
    return {ScaleByDpi(rc.left, dpi), ScaleByDpi(rc.top, dpi), ScaleByDpi(rc.right, dpi),
            ScaleByDpi(rc.bottom, dpi)};
}

SIZE ScaleByDpi(const SIZE& sz, UINT dpi) { return {ScaleByDpi(sz.cx, dpi), ScaleByDpi(sz.cy, dpi)}; }

TImageAttribute ScaleImageAttribute(const TImageAttribute& attr, UINT dpi) {
    TImageAttribute scaled = attr;
    scaled.source = ScaleByDpi(attr.source, dpi);
    scaled.dest = ScaleByDpi(attr.dest, dpi);
    scaled.corner = ScaleByDpi(attr.corner, dpi);
    return scaled;
}

namespace {

struct TVariantScale {
    const wchar_t* suffix;
    UINT dpi;
};
// The scales Windows offers up to 300 %, and 400 %.
const TVariantScale kVariantScales[] = {{L"@1.25x", 120}, {L"@1.5x", 144}, {L"@1.75x", 168}, {L"@2x", 192},
                                        {L"@2.5x", 240},  {L"@3x", 288},   {L"@4x", 384}};

std::wstring VariantPath(const std::wstring& path, const wchar_t* suffix) {
    const size_t slash = path.find_last_of(L"/\\");
    const size_t dot = path.rfind(L'.');
    // A dot before the last slash belongs to a folder name, so "a.b/icon" becomes "a.b/icon@2x".
    const size_t at = (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) ? path.size() : dot;
    return path.substr(0, at) + suffix + path.substr(at);
}

}  // namespace

std::vector<TImageVariant> ImageVariantsFor(const std::wstring& path, UINT dpi) {
    std::vector<TImageVariant> out;
    if (dpi <= kBaseDpi) {
        out.push_back({path, kBaseDpi});
        return out;
    }
    // Both loops rely on the table being in ascending order. At 144 DPI this one adds @1.5x up to
    // @4x, the next adds @1.25x, and the plain path comes last.
    for (const TVariantScale& s : kVariantScales)
        if (s.dpi >= dpi) out.push_back({VariantPath(path, s.suffix), s.dpi});
    for (auto it = std::rbegin(kVariantScales); it != std::rend(kVariantScales); ++it)
        if (it->dpi < dpi) out.push_back({VariantPath(path, it->suffix), it->dpi});
    out.push_back({path, kBaseDpi});
    return out;
}

UINT GetWindowDpi(HWND hWnd) {
    typedef UINT(WINAPI * GetDpiForWindowFn)(HWND);
    // Resolved at run time: systems before Windows 10 1607 lack it.
    static const GetDpiForWindowFn forWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (forWindow && hWnd) {
        const UINT dpi = forWindow(hWnd);
        // A result of 0 means the window handle was invalid, so the screen's DPI is used instead.
        if (dpi) return dpi;
    }
    CWindowDC screen(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen.Get(), LOGPIXELSY) : 0;
    return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}
