#include "ControlUI.h"
#include "toolkit/base/AttributeParse.h"
#include "toolkit/base/DpiScale.h"
#include "toolkit/base/HighContrast.h"
#include "toolkit/images/ImageInfo.h"
#include "toolkit/images/RenderUI.h"
#include <oleacc.h>

CControlUI::CControlUI() = default;

// The host may still hold this control as its focus or hot control, so it has to forget the
// pointer before the memory goes.
CControlUI::~CControlUI() {
    if (m_pManager) m_pManager->ReapControl(this);
}

LPCWSTR CControlUI::GetClass() const { return L"Control"; }

// Ends the chain of IsKind calls: derived classes test their own kind and then ask their base.
bool CControlUI::IsKind(ControlKind) const { return false; }

// A plain control is a picture when it shows one; otherwise it is only a frame.
bool CControlUI::IsSelected() const { return false; }

// A plain control has no child window, so these four do nothing; a control backed by a native
// window overrides them.
HWND CControlUI::GetNativeWindow() const { return nullptr; }
void CControlUI::CreateNativeWindow() {}
void CControlUI::SyncNativeWindow() {}
bool CControlUI::OnNativeMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

DWORD CControlUI::GetDefaultAccessibleRole() const { return m_sBkImage.empty() ? 0 : ROLE_SYSTEM_GRAPHIC; }

// The explicit name comes first, then the text, then the tooltip. GetText is virtual, so a combo
// without an explicit name is announced by its selected item.
std::wstring CControlUI::GetAccessibleName() const {
    if (!m_sAccName.empty()) return m_sAccName;
    const std::wstring text = GetText();
    return text.empty() ? m_sToolTip : text;
}

void CControlUI::SetAccessibleValue(const std::wstring& value) {
    // An unchanged value raises no event, so setting it repeatedly does not make screen readers
    // repeat themselves.
    if (m_sAccValue == value) return;
    m_sAccValue = value;
    if (m_pManager) m_pManager->NotifyAccessibleEvent(EVENT_OBJECT_VALUECHANGE, this);
}

std::wstring CControlUI::GetText() const { return m_sText; }

void CControlUI::SetText(const std::wstring& text) {
    if (m_sText == text) return;
    m_sText = text;
    Invalidate();
}

void CControlUI::SetToolTip(const std::wstring& text) {
    m_sToolTip = text;
    // The tooltip on display belongs to the hot control, so a change to another control's text
    // needs no refresh now.
    if (m_pManager && m_pManager->GetHot() == this) m_pManager->UpdateToolTip();
}

void CControlUI::SetVisible(bool bVisible) {
    if (m_bVisible == bVisible) return;
    m_bVisible = bVisible;
    // A hidden control must not go on receiving keys, so it gives up the focus. The layout is then
    // redone, because the shown siblings may share out its space.
    if (!bVisible && m_pManager && IsFocused()) m_pManager->SetFocus(nullptr);
    NeedParentUpdate();
}

// Climbs from the control to the root and asks each ancestor two things: whether it is visible
// itself, and whether it shows the child on this path. The second catches a parent that hides a
// child without touching the child's own visible flag.
bool CControlUI::IsVisibleInTree() const {
    if (!m_bVisible) return false;
    const CControlUI* child = this;
    for (const CControlUI* p = m_pParent; p; child = p, p = p->GetParent()) {
        if (!p->IsVisible() || !p->ShowsChild(child)) return false;
    }
    return true;
}

bool CControlUI::ShowsChild(const CControlUI*) const { return true; }

void CControlUI::SetEnabled(bool bEnabled) {
    if (m_bEnabled == bEnabled) return;
    m_bEnabled = bEnabled;
    Invalidate();
}

bool CControlUI::IsFocused() const { return m_pManager && m_pManager->GetFocus() == this; }

void CControlUI::SetFocus() {
    if (m_pManager) m_pManager->SetFocus(this);
}

// An inverted rectangle is reduced to an empty one, so stored rectangles have no negative size:
// left 50 and right 40 become 50 and 50. This comes before the comparison, so that repeated
// layouts with the same input cause no repaint.
void CControlUI::SetPos(const RECT& rc) {
    RECT r = rc;
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    if (EqualRect(&r, &m_rcItem)) return;
    // The old area is invalidated before the move and the new one after it; without the first call
    // the control's former picture would remain on screen.
    Invalidate();
    m_rcItem = r;
    Invalidate();
}

void CControlUI::SetFloat(bool b) {
    m_bFloat = b;
    NeedParentUpdate();
}

// Giving a position also takes the control out of the flow, so "pos" works without "float".
// SetRelativePos does the same.
void CControlUI::SetFloatPos(const RECT& rc) {
    m_rcFloat = rc;
    m_bFloat = true;
    NeedParentUpdate();
}

void CControlUI::SetFixedWidth(int cx) {
    // 0 stands for "no fixed size", which the containers treat as flexible; negative values are
    // stored as that.
    m_cxFixed = cx < 0 ? 0 : cx;
    NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy) {
    m_cyFixed = cy < 0 ? 0 : cy;
    NeedParentUpdate();
}

void CControlUI::SetPadding(const RECT& rc) {
    m_rcPadding = rc;
    NeedParentUpdate();
}

void CControlUI::SetRelativePos(float left, float top, float right, float bottom) {
    m_relative = {true, left, top, right, bottom};
    m_bFloat = true;
    NeedParentUpdate();
}

// Only the fractions are dropped: the control stays floating and is placed by its float position
// from then on.
void CControlUI::ClearRelativePos() {
    m_relative = TRelativePosUI();
    NeedParentUpdate();
}

void CControlUI::SetBkColor(DWORD argb) {
    m_dwBkColor = argb;
    Invalidate();
}
void CControlUI::SetBkImage(const std::wstring& image) {
    m_sBkImage = image;
    Invalidate();
}

void CControlUI::ForEachImage(FunctionRef<void(const wchar_t*, const std::wstring&)> fn) const {
    if (!m_sBkImage.empty()) fn(L"bkimage", m_sBkImage);
}

void CControlUI::SetBorderColor(DWORD argb) {
    m_dwBorderColor = argb;
    Invalidate();
}
void CControlUI::SetBorderSize(int size) {
    m_nBorderSize = size < 0 ? 0 : size;
    Invalidate();
}
void CControlUI::SetTextColor(DWORD argb) {
    m_dwTextColor = argb;
    Invalidate();
}
void CControlUI::SetDisabledTextColor(DWORD argb) {
    m_dwDisabledTextColor = argb;
    Invalidate();
}
void CControlUI::SetFont(int index) {
    m_iFont = index;
    Invalidate();
}
void CControlUI::SetTextAlign(UINT align) {
    m_uTextAlign = align;
    Invalidate();
}
void CControlUI::SetTextPadding(const RECT& rc) {
    m_rcTextPadding = rc;
    Invalidate();
}
void CControlUI::SetMultiLine(bool b) {
    m_bMultiLine = b;
    Invalidate();
}
void CControlUI::SetEndEllipsis(bool b) {
    m_bEndEllipsis = b;
    Invalidate();
}
void CControlUI::SetCursor(LPCWSTR systemCursor) { m_cursor = systemCursor; }

// Neither pointer is owned. The host must outlive the control or be replaced here first, since the
// destructor calls it.
void CControlUI::SetManager(CControlHost* pManager, CControlUI* pParent) {
    m_pManager = pManager;
    m_pParent = pParent;
}

void CControlUI::ForEach(FunctionRef<void(CControlUI*)> fn) { fn(this); }

CControlUI* CControlUI::FindControlByName(const std::wstring& name) {
    // An empty search name matches nothing, otherwise it would find the first unnamed control.
    return (!name.empty() && m_sName == name) ? this : nullptr;
}

CControlUI* CControlUI::FindControlAt(POINT pt) {
    if (!m_bVisible || !m_bMouseEnabled) return nullptr;
    return ::PtInRect(&m_rcItem, pt) ? this : nullptr;
}

void SendUIEvent(CControlUI* pControl, UIEventType type, POINT pt, WPARAM wParam) {
    if (!pControl) return;
    TEventUI event;
    event.Type = type;
    event.pSender = pControl;
    event.dwTimestamp = ::GetTickCount();
    event.ptMouse = pt;
    event.wParam = wParam;
    pControl->DoEvent(event);
}

// The cursor is settled by the control that gets the event. Other types go to the parent, and end
// unhandled at the root, which has none.
void CControlUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEventType::SetCursor) {
        ::SetCursor(::LoadCursorW(nullptr, m_cursor));
        return;
    }
    if (m_pParent) m_pParent->DoEvent(event);
}

void CControlUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT clip;
    if (!::IntersectRect(&clip, &rcPaint, &m_rcItem)) return;
    // Later layers cover earlier ones: text lies over the images, and the border is drawn last so
    // that no image hides it.
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    PaintStatusImage(hDC);
    PaintText(hDC);
    PaintBorder(hDC);
}

inline void CControlUI::PaintBkColor(HDC hDC) { FillColor(hDC, m_rcItem, SkinOrSystemColor(m_dwBkColor, COLOR_WINDOW)); }

inline void CControlUI::PaintBkImage(HDC hDC) {
    if (m_sBkImage.empty()) return;
    if (!IsHighContrastOn()) {
        DrawImage(hDC, m_sBkImage);
        return;
    }
    // High contrast keeps pictures (the logo) and what an image meant, not its colours: a bar
    // fills with the highlight, a field or track keeps its edges as a frame, and the window's
    // own background is the window colour already.
    const DWORD role = GetAccessibleRole();
    // The accessible role decides what the image stood for, so a role set for screen readers also
    // changes how the control looks here. The root has no parent and draws nothing.
    if (role == ROLE_SYSTEM_GRAPHIC)
        DrawImage(hDC, m_sBkImage);
    else if (role == ROLE_SYSTEM_PROGRESSBAR)
        FillColor(hDC, m_rcItem, SystemColorArgb(COLOR_HIGHLIGHT));
    else if (m_pParent)
        DrawBorder(hDC, m_rcItem, SystemColorArgb(COLOR_WINDOWTEXT), Scaled(1));
}

void CControlUI::PaintStatusImage(HDC) {}

int CControlUI::Scaled(int value) const { return m_pManager ? m_pManager->Scale(value) : value; }

RECT CControlUI::Scaled(const RECT& rc) const { return m_pManager ? m_pManager->Scale(rc) : rc; }

RECT CControlUI::TextRect() const {
    const RECT pad = Scaled(m_rcTextPadding);
    return {m_rcItem.left + pad.left, m_rcItem.top + pad.top, m_rcItem.right - pad.right, m_rcItem.bottom - pad.bottom};
}

void CControlUI::PaintText(HDC hDC) {
    // Without a host there is no font to draw with.
    if (m_sText.empty() || !m_pManager) return;
    const DWORD color = m_bEnabled ? SkinOrSystemColor(m_dwTextColor, COLOR_WINDOWTEXT)
                                   : SkinOrSystemColor(m_dwDisabledTextColor, COLOR_GRAYTEXT);
    DrawTextUI(hDC, TextRect(), GetText(), color, m_pManager->GetFont(m_iFont), m_uTextAlign, m_bMultiLine,
               m_bEndEllipsis);
}

inline void CControlUI::PaintBorder(HDC hDC) {
    DrawBorder(hDC, m_rcItem, SkinOrSystemColor(m_dwBorderColor, COLOR_WINDOWTEXT), Scaled(m_nBorderSize));
}

// Returns false when nothing was drawn: no host, an empty or malformed description, a file the
// host cannot supply, or a failed tint. CButtonUI relies on this to fall back to its normal image.
bool CControlUI::DrawImage(HDC hDC, const std::wstring& image, DWORD shapeColor) {
    if (!m_pManager || image.empty()) return false;
    TImageAttribute attr;
    if (!ParseImageAttribute(image, attr)) return false;
    const TImageInfo* info = m_pManager->GetScaledImage(attr.file);
    if (!info) return false;
    // The corners and rectangles in the description are scaled to the window's DPI, so that they
    // match the scaled image and the control's rectangle.
    TImageAttribute scaled = ScaleImageAttribute(attr, m_pManager->GetDpi());
    // A whole image drawn smaller than it is (art made for another size) is averaged down once
    // rather than stretched, which would keep every other row and column of it.
    const RECT& c = scaled.corner;
    if (!scaled.hasSource && !(c.left || c.top || c.right || c.bottom)) {
        // Without a destination of its own the image fills the control, expressed here from 0,0
        // because only the size matters.
        const RECT dst = scaled.hasDest ? scaled.dest : RECT{0, 0, m_rcItem.right - m_rcItem.left, m_rcItem.bottom - m_rcItem.top};
        const int w = dst.right - dst.left, h = dst.bottom - dst.top;
        // Neither side may grow and at least one must shrink: 64x64 drawn at 32x32 qualifies,
        // while 64x64 at 64x64 or at 128x32 does not. If the host has no shrunk copy, the larger
        // image is stretched after all.
        if (w > 0 && h > 0 && w <= info->width && h <= info->height && (w < info->width || h < info->height)) {
            if (const TImageInfo* shrunk = m_pManager->GetShrunkImage(attr.file, w, h)) info = shrunk;
        }
    }
    // The top byte is the alpha. A shape colour with alpha 0 means no tint, and the image keeps
    // its own colours.
    if (shapeColor >> 24) {
        TImageInfo shape;
        if (!TintImage(*info, shapeColor, shape)) return false;
        DrawImageAttribute(hDC, m_rcItem, shape, scaled);
        return true;
    }
    DrawImageAttribute(hDC, m_rcItem, *info, scaled);
    return true;
}

void CControlUI::Invalidate() {
    if (m_pManager) m_pManager->Invalidate(m_rcItem);
}

void CControlUI::NeedUpdate() {
    if (m_pManager) m_pManager->NeedUpdate();
}

void CControlUI::NeedParentUpdate() {
    // The host has a single update request for the window, so this does the same as NeedUpdate;
    // the layout starts from outside the control either way.
    if (m_pManager) m_pManager->NeedUpdate();
}

bool CControlUI::Activate() {
    if (!m_bVisible || !m_bEnabled) return false;
    if (m_pManager) m_pManager->SendNotify(this, kNotifyClick);
    return true;
}

// Values that fail to parse as a number, colour, rectangle or fractions leave the property as it
// was, and unknown names are ignored. Derived classes handle their own names first and pass the
// others on to here. Each setter applies at once, so the order matters where two attributes touch
// the same state, as "pos" followed by "float" does.
void CControlUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
    RECT rc;
    DWORD color;
    long long n;
    if (name == L"name")
        SetName(value);
    else if (name == L"text")
        SetText(value);
    else if (name == L"tooltip")
        SetToolTip(value);
    else if (name == L"accname")
        SetAccessibleName(value);
    else if (name == L"tag") {
        if (ParseIntValue(value, n)) SetTag(static_cast<UINT_PTR>(n));
    } else if (name == L"visible")
        SetVisible(ParseBoolValue(value));
    else if (name == L"enabled")
        SetEnabled(ParseBoolValue(value));
    else if (name == L"mouse")
        SetMouseEnabled(ParseBoolValue(value));
    else if (name == L"width") {
        if (ParseIntValue(value, n)) SetFixedWidth(static_cast<int>(n));
    } else if (name == L"height") {
        if (ParseIntValue(value, n)) SetFixedHeight(static_cast<int>(n));
    } else if (name == L"padding") {
        if (ParseRectValue(value, rc)) SetPadding(rc);
    } else if (name == L"float")
        SetFloat(ParseBoolValue(value));
    else if (name == L"pos") {
        if (ParseRectValue(value, rc)) SetFloatPos(rc);
    } else if (name == L"relativepos") {
        float f[4];
        if (ParseFractions(value, f)) SetRelativePos(f[0], f[1], f[2], f[3]);
    } else if (name == L"bkcolor") {
        if (ParseColorValue(value, color)) SetBkColor(color);
    } else if (name == L"bkimage")
        SetBkImage(value);
    else if (name == L"bordercolor") {
        if (ParseColorValue(value, color)) SetBorderColor(color);
    } else if (name == L"bordersize") {
        if (ParseIntValue(value, n)) SetBorderSize(static_cast<int>(n));
    } else if (name == L"font") {
        if (ParseIntValue(value, n)) SetFont(static_cast<int>(n));
    } else if (name == L"textcolor") {
        if (ParseColorValue(value, color)) SetTextColor(color);
    } else if (name == L"disabledtextcolor") {
        if (ParseColorValue(value, color)) SetDisabledTextColor(color);
    } else if (name == L"align") {
        UINT h = value == L"center" ? UI_ALIGN_CENTER : value == L"right" ? UI_ALIGN_RIGHT : UI_ALIGN_LEFT;
        // The low four bits hold the horizontal alignment and the next four the vertical one. Each
        // attribute replaces its own half and keeps the other, so "align" and "valign" may come in
        // either order. A word that is not recognised gives left here and centre for "valign".
        SetTextAlign((m_uTextAlign & 0xF0) | h);
    } else if (name == L"valign") {
        UINT v = value == L"top" ? UI_VALIGN_TOP : value == L"bottom" ? UI_VALIGN_BOTTOM : UI_VALIGN_CENTER;
        SetTextAlign((m_uTextAlign & 0x0F) | v);
    } else if (name == L"textpadding") {
        if (ParseRectValue(value, rc)) SetTextPadding(rc);
    } else if (name == L"multiline")
        SetMultiLine(ParseBoolValue(value));
    else if (name == L"endellipsis")
        SetEndEllipsis(ParseBoolValue(value));
    else if (name == L"cursor") {
        // Any value other than "hand" or "ibeam" selects the arrow.
        SetCursor(value == L"hand" ? IDC_HAND : value == L"ibeam" ? IDC_IBEAM : IDC_ARROW);
    }
}
