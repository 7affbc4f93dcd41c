#pragma once
#include <windows.h>
#include <vector>
#include <string>
#include "toolkit/base/GdiObject.h"

// The fonts of one window, by the ids of its layout. Without any font (or for an unknown
// id) the default font is used: the one marked default, else the first, else 12-pixel
// 微软雅黑. Sizes are pixels at 96 DPI; each font is made at its size scaled to the table's
// DPI, never drawn small and stretched.
class CFontTable {
public:
    int Add(int id, const std::wstring& face, int size, bool bold, bool underline, bool italic,
            bool isDefault);
    HFONT Get(int id) const;
    int NextFreeId() const;
    // Makes every font again for `dpi`; the old handles are freed.
    void SetDpi(UINT dpi);

private:
    struct TFont {
        int id = 0;
        std::wstring face;
        int size = 12;
        bool bold = false, underline = false, italic = false;
        CGdiObject<HFONT> handle;
    };
    int IndexOf(int id) const;  // -1: no such font
    HFONT Default() const;
    std::vector<TFont> m_fonts;  // a layout has a handful: searched in order
    int m_defaultId = -1;
    UINT m_nDpi = 96;
    mutable CGdiObject<HFONT> m_fallback;
};
