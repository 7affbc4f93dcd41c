/*
 * Caches whether Windows high contrast is on and replaces skin colours with system colours while
 * it is. The cached state changes only in RefreshHighContrast, so an override set after the first
 * read waits for the next refresh.
 */
#include "HighContrast.h"

namespace {
// -1: not read yet.
int g_nHighContrast = -1;
int g_nOverride = -1;
}  // namespace

void RefreshHighContrast() {
    if (g_nOverride >= 0) {
        g_nHighContrast = g_nOverride;
        return;
    }
    HIGHCONTRASTW hc = {};
    hc.cbSize = sizeof hc;
    g_nHighContrast =
        ::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0) && (hc.dwFlags & HCF_HIGHCONTRASTON) ? 1 : 0;
}

bool IsHighContrastOn() {
    if (g_nHighContrast < 0) RefreshHighContrast();
    return g_nHighContrast == 1;
}

void SetHighContrastOverride(int state) { g_nOverride = state; }

DWORD SystemColorArgb(int sysColor) {
    const COLORREF c = ::GetSysColor(sysColor);
    // A COLORREF keeps red in its lowest byte, so the channels are reordered.
    return 0xFF000000 | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

DWORD SkinOrSystemColor(DWORD argb, int sysColor) {
    return (argb >> 24) == 0 || !IsHighContrastOn() ? argb : SystemColorArgb(sysColor);
}
