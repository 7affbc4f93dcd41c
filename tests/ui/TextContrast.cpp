#include "TextContrast.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

double Linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int Distance(DWORD a, DWORD b) {
    int d = 0;
    for (int shift : {0, 8, 16}) d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return d;
}

}  // namespace

double RelativeLuminance(DWORD rgb) {
    return 0.2126 * Linear((rgb >> 16) & 0xFF) + 0.7152 * Linear((rgb >> 8) & 0xFF) + 0.0722 * Linear(rgb & 0xFF);
}

double ContrastRatio(DWORD a, DWORD b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TContrast MeasureContrast(const std::vector<DWORD>& with, const std::vector<DWORD>& without, int width,
                          const RECT& rc) {
    TContrast m;
    if (width <= 0) return m;
    const int height = static_cast<int>(with.size() / width);
    const int left = std::max<int>(rc.left, 0), top = std::max<int>(rc.top, 0);
    const int right = std::min<int>(rc.right, width), bottom = std::min<int>(rc.bottom, height);
    int strongest = 0;
    m.box = {right, bottom, left, top};
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            const int d = Distance(with[i] & 0xFFFFFF, without[i] & 0xFFFFFF);
            if (d == 0) continue;
            m.found = true;
            m.box.left = std::min<LONG>(m.box.left, x);
            m.box.top = std::min<LONG>(m.box.top, y);
            m.box.right = std::max<LONG>(m.box.right, x + 1);
            m.box.bottom = std::max<LONG>(m.box.bottom, y + 1);
            // Anti-aliased edges blend ink and background: the pixel that moved furthest from
            // what lies behind it is the one the glyph covers most.
            if (d > strongest) {
                strongest = d;
                m.ink = with[i] & 0xFFFFFF;
            }
        }
    }
    if (!m.found) return m;
    // The worst case for a reader: of everything behind the glyphs, the pixel closest to the ink.
    m.ratio = 1e9;
    for (int y = m.box.top; y < m.box.bottom; ++y) {
        for (int x = m.box.left; x < m.box.right; ++x) {
            const DWORD bg = without[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
            const double r = ContrastRatio(m.ink, bg);
            if (r < m.ratio) {
                m.ratio = r;
                m.background = bg;
            }
        }
    }
    return m;
}

double RequiredTextRatio(double points, bool bold) {
    // Sizes are compared with a little slack for the rounding of pixel heights.
    return points >= 17.95 || (bold && points >= 13.95) ? 3.0 : 4.5;
}
