#include "ButtonUI.h"
#include "toolkit/base/AttributeParse.h"
#include "toolkit/base/HighContrast.h"
#include "toolkit/images/RenderUI.h"
#include <oleacc.h>

CButtonUI::CButtonUI() {
    m_uTextAlign = UI_ALIGN_CENTER | UI_VALIGN_CENTER;
    m_cursor = IDC_HAND;
}

LPCWSTR CButtonUI::GetClass() const { return L"Button"; }

bool CButtonUI::IsKind(ControlKind kind) const { return kind == kKind || CLabelUI::IsKind(kind); }

void CButtonUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEventType::MouseEnter:
        if (m_bEnabled) {
            m_bHot = true;
            Invalidate();
        }
        return;
    // Leaving clears the flag without asking whether the button is enabled, so one disabled under
    // the mouse does not stay hot.
    case UIEventType::MouseLeave:
        m_bHot = false;
        Invalidate();
        return;
    case UIEventType::ButtonDown:
    case UIEventType::DblClick:
        if (m_bEnabled && ::PtInRect(&m_rcItem, event.ptMouse)) {
            m_bPushed = true;
            Invalidate();
        }
        return;
    case UIEventType::MouseMove:
        // While pressed, the button looks pushed only while the mouse is over it.
        if (event.wParam & MK_LBUTTON) {
            bool inside = ::PtInRect(&m_rcItem, event.ptMouse) != FALSE;
            if (inside != m_bHot) {
                m_bHot = inside;
                Invalidate();
            }
        }
        return;
    // The pushed flag is cleared before Activate, because the click is sent synchronously and its
    // receivers should find the button released. A release without an earlier press here does
    // nothing more, nor does one outside the rectangle. Activate checks the enabled state again,
    // so a button disabled during the press sends no click.
    case UIEventType::ButtonUp: {
        const bool wasPushed = m_bPushed;
        m_bPushed = false;
        Invalidate();
        if (wasPushed && ::PtInRect(&m_rcItem, event.ptMouse)) Activate();
        return;
    }
    case UIEventType::KeyDown:
        if ((event.wParam == VK_SPACE || event.wParam == VK_RETURN) && m_bEnabled) Activate();
        return;
    default:
        CLabelUI::DoEvent(event);
    }
}

// Returns a reference to one of the members, not a copy: PaintStatusImage compares its address to
// see whether a fallback is still left to try.
const std::wstring& CButtonUI::CurrentImage() const {
    const std::wstring* image = &m_sNormalImage;
    if (!m_bEnabled) {
        if (!m_sDisabledImage.empty()) image = &m_sDisabledImage;
    } else if (m_bPushed && m_bHot) {
        // A pressed button without a pushed image uses the hot one, and the normal one if that is
        // missing too.
        if (!m_sPushedImage.empty())
            image = &m_sPushedImage;
        else if (!m_sHotImage.empty())
            image = &m_sHotImage;
    } else if (m_bHot && !m_sHotImage.empty()) {
        image = &m_sHotImage;
    }
    return *image;
}

DWORD CButtonUI::HighContrastInk() const {
    if (!m_bEnabled) return SystemColorArgb(COLOR_GRAYTEXT);
    return SystemColorArgb(m_bHot ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
}

void CButtonUI::PaintStatusImage(HDC hDC) {
    if (IsHighContrastOn()) {
        // The system's button instead of the skin's pictures: its face (the highlight under the
        // mouse) inside a frame, and a button that shows only an image shows its shape.
        FillColor(hDC, m_rcItem, SystemColorArgb(m_bEnabled && m_bHot ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        const DWORD ink = HighContrastInk();
        DrawBorder(hDC, m_rcItem, ink, Scaled(1));
        // The ink is opaque, which makes DrawImage tint the picture's shape with it instead of
        // using the picture's own colours.
        if (GetText().empty()) DrawImage(hDC, m_sNormalImage, ink);
        return;
    }
    const std::wstring& image = CurrentImage();
    // An image that is named but cannot be drawn gives way to the normal image. The address test
    // avoids a second attempt when the normal image was the one that failed.
    if (!image.empty() && !DrawImage(hDC, image) && &image != &m_sNormalImage) DrawImage(hDC, m_sNormalImage);
}

// A hot or pushed colour of 0 means that none was set, so the next choice applies: a pushed button
// with only a hot colour uses that one.
void CButtonUI::PaintText(HDC hDC) {
    if (!m_pManager) return;
    DWORD color = m_dwTextColor;
    if (IsHighContrastOn())
        color = HighContrastInk();
    else if (!m_bEnabled)
        color = m_dwDisabledTextColor;
    else if (m_bPushed && m_bHot && m_dwPushedTextColor)
        color = m_dwPushedTextColor;
    else if (m_bHot && m_dwHotTextColor)
        color = m_dwHotTextColor;
    DrawTextUI(hDC, TextRect(), GetText(), color, m_pManager->GetFont(m_iFont), m_uTextAlign, m_bMultiLine,
               m_bEndEllipsis);
}

namespace {

// The state images by the attribute that sets each.
struct TStateImage {
    const wchar_t* attribute;
    std::wstring CButtonUI::*image;
};

}  // namespace

// A table both for reading the layout and for naming what a control draws.
struct CButtonUI::StateImages {
    static constexpr TStateImage kAll[] = {{L"normalimage", &CButtonUI::m_sNormalImage},
                                           {L"hotimage", &CButtonUI::m_sHotImage},
                                           {L"pushedimage", &CButtonUI::m_sPushedImage},
                                           {L"disabledimage", &CButtonUI::m_sDisabledImage}};
};

void CButtonUI::ForEachImage(FunctionRef<void(const wchar_t*, const std::wstring&)> fn) const {
    CLabelUI::ForEachImage(fn);
    for (const TStateImage& state : StateImages::kAll)
        if (!(this->*state.image).empty()) fn(state.attribute, this->*state.image);
}

void CButtonUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
    DWORD color;
    for (const TStateImage& state : StateImages::kAll) {
        if (name == state.attribute) {
            this->*state.image = value;
            Invalidate();
            return;
        }
    }
    if (name == L"hottextcolor") {
        if (ParseColorValue(value, color)) m_dwHotTextColor = color;
    } else if (name == L"pushedtextcolor") {
        if (ParseColorValue(value, color)) m_dwPushedTextColor = color;
    } else
        CLabelUI::SetAttribute(name, value);
}

DWORD CButtonUI::GetDefaultAccessibleRole() const { return ROLE_SYSTEM_PUSHBUTTON; }
