#include "FontTable.h"
#include "toolkit/base/DpiScale.h"

namespace {

HFONT MakeFont(const std::wstring& face, int size, bool bold, bool underline, bool italic, UINT dpi) {
    LOGFONTW lf = {};
    lf.lfHeight = -ScaleFontByDpi(size > 0 ? size : 12, dpi);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfUnderline = underline ? TRUE : FALSE;
    lf.lfItalic = italic ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(lf.lfFaceName, face.empty() ? L"微软雅黑" : face.c_str(), LF_FACESIZE);
    return ::CreateFontIndirectW(&lf);
}

}  // namespace

int CFontTable::Add(int id, const std::wstring& face, int size, bool bold, bool underline, bool italic,
                    bool isDefault) {
    HFONT font = MakeFont(face, size, bold, underline, italic, m_nDpi);
    if (!font) return -1;
    TFont& entry = m_fonts[id];
    entry.face = face;
    entry.size = size;
    entry.bold = bold;
    entry.underline = underline;
    entry.italic = italic;
    entry.handle.Reset(font);
    if (isDefault || m_defaultId < 0) m_defaultId = id;
    return id;
}

void CFontTable::SetDpi(UINT dpi) {
    if (dpi == m_nDpi) return;
    m_nDpi = dpi;
    for (auto& entry : m_fonts) {
        TFont& f = entry.second;
        if (HFONT font = MakeFont(f.face, f.size, f.bold, f.underline, f.italic, dpi)) f.handle.Reset(font);
    }
    m_fallback.Reset(nullptr);
}

int CFontTable::NextFreeId() const { return m_fonts.empty() ? 0 : m_fonts.rbegin()->first + 1; }

HFONT CFontTable::Default() const {
    auto it = m_fonts.find(m_defaultId);
    if (it != m_fonts.end()) return it->second.handle.Get();
    if (!m_fallback) m_fallback.Reset(MakeFont(L"微软雅黑", 12, false, false, false, m_nDpi));
    return m_fallback.Get();
}

HFONT CFontTable::Get(int id) const {
    auto it = m_fonts.find(id);
    return it != m_fonts.end() ? it->second.handle.Get() : Default();
}
