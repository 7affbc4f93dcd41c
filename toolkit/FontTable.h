#pragma once
#include <windows.h>
#include <map>
#include <string>
#include "GdiObject.h"

// The fonts of one window, by the ids of its layout. Without any font (or for an unknown
// id) the default font is used: the one marked default, else the first, else 12-pixel
// 微软雅黑.
class CFontTable {
public:
    int Add(int id, const std::wstring& face, int size, bool bold, bool underline, bool italic,
            bool isDefault);
    HFONT Get(int id) const;
    int NextFreeId() const;

private:
    HFONT Default() const;
    std::map<int, CGdiObject<HFONT>> m_fonts;
    int m_defaultId = -1;
    mutable CGdiObject<HFONT> m_fallback;
};
