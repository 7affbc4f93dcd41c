/*
 * Creates GDI fonts on request, keeps them by id, and answers an unknown id with the default font.
 */
#include "FontTable.h"

namespace {

HFONT MakeFont(const std::wstring& face, int size, bool bold, bool underline, bool italic) {
    LOGFONTW lf = {};
    // A negative height asks GDI for character height rather than cell height; a size of 0 or less
    // becomes 12.
    lf.lfHeight = -(size > 0 ? size : 12);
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
    HFONT font = MakeFont(face, size, bold, underline, italic);
    if (!font) return -1;
    // Adding an id again deletes its earlier font, so handles already given out for it become
    // invalid.
    m_fonts[id].Reset(font);
    // The first font added is the default until one marked as default replaces it.
    if (isDefault || m_defaultId < 0) m_defaultId = id;
    return id;
}

int CFontTable::NextFreeId() const { return m_fonts.empty() ? 0 : m_fonts.rbegin()->first + 1; }

HFONT CFontTable::Default() const {
    auto it = m_fonts.find(m_defaultId);
    if (it != m_fonts.end()) return it->second.Get();
    if (!m_fallback) m_fallback.Reset(MakeFont(L"微软雅黑", 12, false, false, false));
    return m_fallback.Get();
}

HFONT CFontTable::Get(int id) const {
    auto it = m_fonts.find(id);
    return it != m_fonts.end() ? it->second.Get() : Default();
}
