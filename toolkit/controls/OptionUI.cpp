#include "OptionUI.h"
#include "toolkit/base/AttributeParse.h"
#include "toolkit/base/DpiScale.h"
#include "toolkit/base/GdiObject.h"
#include "toolkit/base/HighContrast.h"
#include "toolkit/images/RenderUI.h"
#include <oleacc.h>

LPCWSTR COptionUI::GetClass() const { return L"Option"; }

bool COptionUI::IsKind(ControlKind kind) const { return kind == kKind || CButtonUI::IsKind(kind); }

void COptionUI::Selected(bool bSelected) {
    if (m_bSelected == bSelected) return;
    m_bSelected = bSelected;
    Invalidate();
    if (!m_pManager) return;
    if (bSelected && !m_sGroup.empty() && m_pManager->GetRoot()) {
        // Radio behaviour: the others of the group are cleared.
        m_pManager->GetRoot()->ForEach([this](CControlUI* c) {
            auto* other = ControlCast<COptionUI>(c);
            if (other && other != this && other->GetGroup() == m_sGroup) other->Selected(false);
        });
    }
    m_pManager->NotifyAccessibleEvent(EVENT_OBJECT_STATECHANGE, this);
    m_pManager->SendNotify(this, kNotifySelectChanged, bSelected ? 1 : 0);
}

void COptionUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEventType::KeyDown && event.wParam == VK_RETURN) return;
    CButtonUI::DoEvent(event);
}

DWORD COptionUI::GetDefaultAccessibleRole() const {
    return m_sGroup.empty() ? ROLE_SYSTEM_CHECKBUTTON : ROLE_SYSTEM_RADIOBUTTON;
}

bool COptionUI::Activate() {
    if (!m_bVisible || !m_bEnabled) return false;
    // An ungrouped option flips. A grouped one can be set but not cleared by its own click;
    // clicking it again sends no "selectchanged", though the button's activation still runs.
    if (m_sGroup.empty())
        Selected(!m_bSelected);
    else
        Selected(true);
    return CButtonUI::Activate();
}

const std::wstring& COptionUI::CurrentImage() const {
    // A disabled option skips both selected images and takes the button's choice, even while
    // selected.
    if (m_bSelected && m_bEnabled) {
        if (m_bHot && !m_sSelectedHotImage.empty()) return m_sSelectedHotImage;
        if (!m_sSelectedImage.empty()) return m_sSelectedImage;
    }
    return CButtonUI::CurrentImage();
}

// An option stands on the window, not on a button face.
DWORD COptionUI::HighContrastInk() const { return SystemColorArgb(m_bEnabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT); }

void COptionUI::PaintStatusImage(HDC hDC) {
    if (!IsHighContrastOn()) {
        CButtonUI::PaintStatusImage(hDC);
        return;
    }
    // Where the skin draws its check image (a square at the left without one): a frame, and a
    // check mark in it when selected, in the text colour.
    RECT box = {m_rcItem.left, m_rcItem.top, m_rcItem.left + m_rcItem.bottom - m_rcItem.top, m_rcItem.bottom};
    TImageAttribute attr;
    if (m_pManager && ParseImageAttribute(m_sNormalImage, attr) && attr.hasDest) {
        // The skin's rectangle is relative to the control, so it is scaled first and then moved to
        // the control's corner.
        box = ScaleImageAttribute(attr, m_pManager->GetDpi()).dest;
        ::OffsetRect(&box, m_rcItem.left, m_rcItem.top);
    }
    const DWORD ink = HighContrastInk();
    DrawBorder(hDC, box, ink, Scaled(1));
    if (!m_bSelected) return;
    const int w = box.right - box.left, h = box.bottom - box.top;
    // The mark is placed by fractions of the box. In one 18 wide and 20 high, the points are (4,
    // 10), (8, 14) and (14, 6) from its corner.
    const POINT mark[3] = {{box.left + w * 2 / 9, box.top + h / 2},
                           {box.left + w * 4 / 9, box.top + h * 7 / 10},
                           {box.left + w * 7 / 9, box.top + h * 3 / 10}};
    // Declared before the selector, so the selector is destroyed first and the pen outlives it.
    CGdiObject<HPEN> pen(::CreatePen(PS_SOLID, Scaled(2), ColorRefOf(ink)));
    CSelectObject sel(hDC, pen.Get());
    ::Polyline(hDC, mark, 3);
}

void COptionUI::ForEachImage(FunctionRef<void(const wchar_t*, const std::wstring&)> fn) const {
    CButtonUI::ForEachImage(fn);
    if (!m_sSelectedImage.empty()) fn(L"selectedimage", m_sSelectedImage);
    if (!m_sSelectedHotImage.empty()) fn(L"selectedhotimage", m_sSelectedHotImage);
}

void COptionUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
    if (name == L"selected")
        Selected(ParseBoolValue(value));
    else if (name == L"group")
        SetGroup(value);
    else if (name == L"selectedimage")
        SetSelectedImage(value);
    else if (name == L"selectedhotimage")
        SetSelectedHotImage(value);
    else
        CButtonUI::SetAttribute(name, value);
}
