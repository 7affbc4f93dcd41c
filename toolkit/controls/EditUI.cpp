#include "EditUI.h"
#include "toolkit/base/HighContrast.h"
#include "toolkit/base/AttributeParse.h"
#include "toolkit/images/RenderUI.h"
#include <oleacc.h>

CEditUI::CEditUI() { m_cursor = IDC_IBEAM; }

CEditUI::~CEditUI() {
    if (m_pManager) m_pManager->UnregisterNativeField(this);
    DestroyNativeWindow();
}

LPCWSTR CEditUI::GetClass() const { return L"Edit"; }

bool CEditUI::IsKind(ControlKind kind) const { return kind == kKind || CLabelUI::IsKind(kind); }

void CEditUI::CreateNativeWindow() {
    if (m_hEdit || !m_pManager || !m_pManager->GetPaintWindow()) return;
    DWORD style = WS_CHILD | ES_AUTOHSCROLL | ES_LEFT;
    if (m_bReadOnly) style |= ES_READONLY;
    if (m_bPassword) style |= ES_PASSWORD;
    m_hEdit = ::CreateWindowExW(0, L"EDIT", m_sText.c_str(), style, 0, 0, 0, 0, m_pManager->GetPaintWindow(),
                                nullptr, nullptr, nullptr);
    if (!m_hEdit) return;
    ::SendMessageW(m_hEdit, EM_LIMITTEXT, static_cast<WPARAM>(m_nMaxChar), 0);
    // The character the stand-in drew, whatever the system's default.
    if (m_bPassword) ::SendMessageW(m_hEdit, EM_SETPASSWORDCHAR, L'*', 0);
    if (!m_bEnabled) ::EnableWindow(m_hEdit, FALSE);
    m_pManager->SetNativeToolTip(m_hEdit, GetToolTip());
    SyncNativeWindow();
}

void CEditUI::DestroyNativeWindow() {
    if (m_hEdit && ::IsWindow(m_hEdit)) ::DestroyWindow(m_hEdit);
    m_hEdit = nullptr;
}

void CEditUI::SetManager(CControlHost* pManager, CControlUI* pParent) {
    if (m_pManager && m_pManager != pManager) {
        m_pManager->UnregisterNativeField(this);
        m_sText = GetText();
        DestroyNativeWindow();
    }
    CLabelUI::SetManager(pManager, pParent);
    // The native field comes once the window's first picture is out (the manager asks for
    // it): making the first one loads the common controls, which that picture does not need.
    if (m_pManager) m_pManager->RegisterNativeField(this);
}

std::wstring CEditUI::GetText() const {
    if (!m_hEdit) return m_sText;
    const int len = ::GetWindowTextLengthW(m_hEdit);
    std::wstring text(static_cast<size_t>(len) + 1, L'\0');
    const int got = ::GetWindowTextW(m_hEdit, &text[0], len + 1);
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return text;
}

void CEditUI::SetText(const std::wstring& text) {
    m_sText = text;
    if (m_hEdit) {
        // EN_CHANGE follows and sends "textchanged".
        ::SetWindowTextW(m_hEdit, text.c_str());
    } else {
        Invalidate();
        if (m_pManager) m_pManager->SendNotify(this, kNotifyTextChanged);
    }
}

void CEditUI::SetToolTip(const std::wstring& text) {
    CLabelUI::SetToolTip(text);
    if (m_pManager && m_hEdit) m_pManager->SetNativeToolTip(m_hEdit, text);
}

void CEditUI::SetVisible(bool bVisible) {
    CLabelUI::SetVisible(bVisible);
    SyncNativeWindow();
}

void CEditUI::SetEnabled(bool bEnabled) {
    CLabelUI::SetEnabled(bEnabled);
    if (m_hEdit) ::EnableWindow(m_hEdit, bEnabled ? TRUE : FALSE);
}

void CEditUI::SetMaxChar(int count) {
    m_nMaxChar = count > 0 ? count : 0;
    if (m_hEdit) ::SendMessageW(m_hEdit, EM_LIMITTEXT, static_cast<WPARAM>(m_nMaxChar), 0);
}

void CEditUI::SetReadOnly(bool b) {
    m_bReadOnly = b;
    if (m_hEdit) ::SendMessageW(m_hEdit, EM_SETREADONLY, b ? TRUE : FALSE, 0);
}

void CEditUI::SetPasswordMode(bool b) {
    m_bPassword = b;
    if (m_hEdit) {
        ::SendMessageW(m_hEdit, EM_SETPASSWORDCHAR, b ? L'*' : 0, 0);
        ::InvalidateRect(m_hEdit, nullptr, TRUE);
    }
}

void CEditUI::SetPos(const RECT& rc) {
    CLabelUI::SetPos(rc);
    SyncNativeWindow();
}

CEditUI::FieldPlace CEditUI::PlaceField(HDC hDC) const {
    FieldPlace place;
    place.rc = TextRect();
    place.font = m_pManager ? m_pManager->GetFont(m_iFont) : nullptr;
    // A single-line field shows its text centred vertically in the control.
    int lineHeight = 0;
    if (hDC) {
        CSelectObject selected(hDC, place.font);
        TEXTMETRICW tm = {};
        if (::GetTextMetricsW(hDC, &tm)) lineHeight = tm.tmHeight;
    }
    const long room = place.rc.bottom - place.rc.top;
    if (lineHeight > 0 && lineHeight + 2 < room) {
        place.rc.top += (room - lineHeight) / 2;
        place.rc.bottom = place.rc.top + lineHeight + 2;
    }
    place.lineHeight = lineHeight;
    // Set rather than left to the field, which derives them from the font in its own way:
    // the text must stand where the stand-in drew it.
    place.leftMargin = m_pManager ? m_pManager->Scale(1) : 1;
    place.rightMargin = m_pManager ? m_pManager->Scale(2) : 2;
    return place;
}

void CEditUI::SyncNativeWindow() {
    if (!m_hEdit) return;
    RECT rc = TextRect();
    const bool show = IsVisibleInTree() && rc.right > rc.left && rc.bottom > rc.top;
    if (show) {
        CWindowDC dc(m_hEdit);
        const FieldPlace place = PlaceField(dc.Get());
        ::SendMessageW(m_hEdit, WM_SETFONT, reinterpret_cast<WPARAM>(place.font), FALSE);
        // After the font, which puts the field's own margins back.
        ::SendMessageW(m_hEdit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                       MAKELPARAM(place.leftMargin, place.rightMargin));
        rc = place.rc;
        ::SetWindowPos(m_hEdit, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    } else if (::IsWindowVisible(m_hEdit)) {
        if (::GetFocus() == m_hEdit && m_pManager) ::SetFocus(m_pManager->GetPaintWindow());
        ::ShowWindow(m_hEdit, SW_HIDE);
    }
}

void CEditUI::OnNativeCommand(WORD code) {
    if (!m_pManager) return;
    if (code == EN_CHANGE) {
        m_sText = GetText();
        m_pManager->SendNotify(this, kNotifyTextChanged);
    } else if (code == EN_SETFOCUS) {
        if (m_pManager->GetFocus() != this) m_pManager->SetFocus(this);
    }
}

bool CEditUI::OnNativeMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    if (uMsg == WM_COMMAND) {
        OnNativeCommand(HIWORD(wParam));
        return true;
    }
    if (uMsg == WM_CTLCOLOREDIT || uMsg == WM_CTLCOLORSTATIC) {
        lRes = reinterpret_cast<LRESULT>(OnCtlColor(reinterpret_cast<HDC>(wParam)));
        return true;
    }
    (void)lParam;
    return false;
}

HBRUSH CEditUI::OnCtlColor(HDC hDC) {
    const DWORD text = m_bEnabled ? SkinOrSystemColor(m_dwTextColor, COLOR_WINDOWTEXT)
                                  : SkinOrSystemColor(m_dwDisabledTextColor, COLOR_GRAYTEXT);
    const DWORD bk = SkinOrSystemColor(m_dwEditBkColor, COLOR_WINDOW);
    ::SetTextColor(hDC, ColorRefOf(text));
    const COLORREF bkRgb = ColorRefOf(bk);
    ::SetBkColor(hDC, bkRgb);
    // High contrast switched on or off since the brush was made.
    if (m_brush && bkRgb != m_brushColor) m_brush.Close();
    if (!m_brush) {
        m_brush.Reset(::CreateSolidBrush(bkRgb));
        m_brushColor = bkRgb;
    }
    return m_brush.Get();
}

void CEditUI::DoEvent(TEventUI& event) {
    // A user who reaches the field before the first picture is out (a click, Tab) types into
    // the native field at once.
    if ((event.Type == UIEventType::SetFocus || event.Type == UIEventType::ButtonDown) && !m_hEdit)
        CreateNativeWindow();
    if (event.Type == UIEventType::SetFocus) {
        if (m_hEdit && ::GetFocus() != m_hEdit && ::IsWindowVisible(m_hEdit)) ::SetFocus(m_hEdit);
        return;
    }
    if (event.Type == UIEventType::ButtonDown && m_hEdit && ::IsWindowVisible(m_hEdit)) {
        ::SetFocus(m_hEdit);
        return;
    }
    CLabelUI::DoEvent(event);
}

void CEditUI::PaintText(HDC hDC) {
    // The native field draws its own text; until it exists the same picture is drawn here:
    // its background, then the text from its left margin on its first line, clipped as the
    // field clips it.
    if (m_hEdit || !m_pManager) return;
    const FieldPlace place = PlaceField(hDC);
    const RECT& rc = place.rc;
    if (rc.right <= rc.left || rc.bottom <= rc.top) return;
    const int saved = ::SaveDC(hDC);
    // The colours and brush the field itself is given to paint with.
    ::FillRect(hDC, &rc, OnCtlColor(hDC));
    const std::wstring shown = m_bPassword ? std::wstring(m_sText.size(), L'*') : m_sText;
    if (!shown.empty()) {
        ::IntersectClipRect(hDC, rc.left + place.leftMargin, rc.top, rc.right - place.rightMargin,
                            rc.top + place.lineHeight);
        ::SelectObject(hDC, place.font);
        ::SetBkMode(hDC, OPAQUE);
        ::SetTextAlign(hDC, TA_LEFT | TA_TOP | TA_NOUPDATECP);
        ::ExtTextOutW(hDC, rc.left + place.leftMargin, rc.top, 0, nullptr, shown.c_str(),
                      static_cast<UINT>(shown.size()), nullptr);
    }
    ::RestoreDC(hDC, saved);
}

void CEditUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
    long long n;
    DWORD color;
    if (name == L"maxchar") {
        if (ParseIntValue(value, n)) SetMaxChar(static_cast<int>(n));
    } else if (name == L"readonly")
        SetReadOnly(ParseBoolValue(value));
    else if (name == L"password")
        SetPasswordMode(ParseBoolValue(value));
    else if (name == L"editbkcolor") {
        if (ParseColorValue(value, color)) {
            m_dwEditBkColor = color;
            m_brush.Close();
        }
    } else
        CLabelUI::SetAttribute(name, value);
}

DWORD CEditUI::GetDefaultAccessibleRole() const { return ROLE_SYSTEM_TEXT; }
