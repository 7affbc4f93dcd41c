/*
 * Keeps font descriptions beside their GDI handles, so that SetDpi can make each font again from
 * its description. Lookups go from id to index to handle, and an unknown id ends in Default, which
 * makes its fallback font only when first needed. The table keeps ownership of the handles it
 * gives out; SetDpi, or Add for the same id, replaces them.
 */
#include "FontTable.h"
#include "toolkit/base/DpiScale.h"

namespace {

HFONT MakeFont(const std::wstring& face, int size, bool bold, bool underline, bool italic, UINT dpi) {
    LOGFONTW lf = {};
    // A negative height asks GDI for the character height without internal leading; 0 would leave
    // the height to GDI.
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
    // Checked before the table is touched, so a failed replacement leaves the old font in use.
    if (!font) return -1;
    int index = IndexOf(id);
    if (index < 0) {
        index = static_cast<int>(m_fonts.size());
        m_fonts.emplace_back();
        m_fonts.back().id = id;
    }
    TFont& entry = m_fonts[static_cast<size_t>(index)];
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
    for (TFont& f : m_fonts) {
        // A font that cannot be made keeps its old handle rather than none.
        if (HFONT font = MakeFont(f.face, f.size, f.bold, f.underline, f.italic, dpi)) f.handle.Reset(font);
    }
    m_fallback.Reset(nullptr);
}

int CFontTable::NextFreeId() const {
    if (m_fonts.empty()) return 0;
    int top = m_fonts.front().id;
    for (const TFont& f : m_fonts)
        if (f.id > top) top = f.id;
    // Gaps are not filled: ids 0 and 5 give 6.
    return top + 1;
}

int CFontTable::IndexOf(int id) const {
    for (size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i].id == id) return static_cast<int>(i);
    return -1;
}

HFONT CFontTable::Default() const {
    const int index = IndexOf(m_defaultId);
    if (index >= 0) return m_fonts[static_cast<size_t>(index)].handle.Get();
    if (!m_fallback) m_fallback.Reset(MakeFont(L"微软雅黑", 12, false, false, false, m_nDpi));
    return m_fallback.Get();
}

HFONT CFontTable::Get(int id) const {
    const int index = IndexOf(id);
    return index >= 0 ? m_fonts[static_cast<size_t>(index)].handle.Get() : Default();
}
