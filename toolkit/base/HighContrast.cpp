#include "HighContrast.h"

#include "toolkit/base/ToolkitTestHooks.h"

namespace {
// -1: not read yet.
int g_nHighContrast = -1;
}  // namespace

void RefreshHighContrast() {
    if (g_toolkitTestHooks.highContrast >= 0) {
        g_nHighContrast = g_toolkitTestHooks.highContrast;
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

DWORD SystemColorArgb(int sysColor) {
    const COLORREF c = ::GetSysColor(sysColor);
    // A COLORREF keeps red in its lowest byte, so the channels are reordered.
    return 0xFF000000 | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

DWORD SkinOrSystemColor(DWORD argb, int sysColor) {
    return (argb >> 24) == 0 || !IsHighContrastOn() ? argb : SystemColorArgb(sysColor);
}
