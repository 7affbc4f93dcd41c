/*
 * Owns child controls and passes layout, painting, hit testing and searches down to them. SetPos
 * drives the layout: it stores the container's own rectangle, lets the virtual LayoutChildren
 * place the children in the flow, then places the floating ones. Changes to children or spacing
 * only request an update through the host; the rectangles change when SetPos runs again.
 * IsChildShown is the common test for layout, painting and hit testing, so a derived container can
 * hide a child from all three by overriding it.
 */
#include "ContainerUI.h"
#include "toolkit/base/AttributeParse.h"
#include "toolkit/base/WindowGeometry.h"
#include <algorithm>
#include <oleacc.h>

LPCWSTR CContainerUI::GetClass() const { return L"Container"; }

bool CContainerUI::IsKind(ControlKind kind) const { return kind == kKind || CControlUI::IsKind(kind); }

CControlUI* CContainerUI::GetItemAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_items[static_cast<size_t>(index)].get();
}

int CContainerUI::GetItemIndex(const CControlUI* control) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == control) return static_cast<int>(i);
    return -1;
}

// The container becomes the owner, so the control must not already belong to another one.
// SetManager then gives the whole added subtree its host and parent.
bool CContainerUI::Add(CControlUI* control) {
    if (!control) return false;
    m_items.emplace_back(control);
    control->SetManager(m_pManager, this);
    NeedUpdate();
    return true;
}

// Erasing the entry destroys the control, whose destructor tells the host to forget it. The
// caller's pointer is dangling after a true result; a control that is not a direct child is left
// alone.
bool CContainerUI::Remove(CControlUI* control) {
    int index = GetItemIndex(control);
    if (index < 0) return false;
    m_items.erase(m_items.begin() + index);
    NeedUpdate();
    return true;
}

void CContainerUI::SetInset(const RECT& rc) {
    m_rcInset = rc;
    NeedUpdate();
}

void CContainerUI::SetChildPadding(int padding) {
    m_iChildPadding = padding;
    NeedUpdate();
}

// A control that is not a direct child counts as shown, since this container has no say about it.
bool CContainerUI::ShowsChild(const CControlUI* child) const {
    int index = GetItemIndex(child);
    return index < 0 || IsChildShown(index);
}

bool CContainerUI::IsChildShown(int index) const {
    const CControlUI* c = GetItemAt(index);
    return c && c->IsVisible();
}

RECT CContainerUI::InnerRect() const {
    const RECT inset = Scaled(m_rcInset);
    return {m_rcItem.left + inset.left, m_rcItem.top + inset.top, m_rcItem.right - inset.right,
            m_rcItem.bottom - inset.bottom};
}

void CContainerUI::SetPos(const RECT& rc) {
    CControlUI::SetPos(rc);
    const RECT inner = InnerRect();
    // The layout runs even when the container's own rectangle has not changed, because a new
    // inset, padding or child still has to take effect.
    LayoutChildren(inner);
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* child = GetItemAt(i);
        if (child->IsFloat() && IsChildShown(i)) LayoutFloatingChild(child, inner);
    }
}

// Every shown child in the flow gets the full inner rectangle less its own padding, so several of
// them overlap.
void CContainerUI::LayoutChildren(const RECT& inner) {
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* child = GetItemAt(i);
        if (child->IsFloat() || !IsChildShown(i)) continue;
        const RECT pad = Scaled(child->GetPadding());
        child->SetPos(
            {inner.left + pad.left, inner.top + pad.top, inner.right - pad.right, inner.bottom - pad.bottom});
    }
}

void CContainerUI::LayoutFloatingChild(CControlUI* child, const RECT& inner) {
    const RECT pos = Scaled(child->GetFloatPos());
    RECT rc;
    const TRelativePosUI& rel = child->GetRelativePos();
    if (rel.bRelative) {
        rc = ComputeRelativeRect(inner, rel.fLeft, rel.fTop, rel.fRight, rel.fBottom, pos);
    } else {
        // All four values count from the inner top-left corner, right and bottom included: "pos"
        // 10,20,110,50 with an inner corner at 5,5 gives 15,25,115,55. In the relative case above
        // they shift the matching edges instead.
        rc = {inner.left + pos.left, inner.top + pos.top, inner.left + pos.right, inner.top + pos.bottom};
    }
    // A fixed size wins over the right or bottom edge worked out above, while left and top stay.
    if (child->GetFixedWidth() > 0) rc.right = rc.left + Scaled(child->GetFixedWidth());
    if (child->GetFixedHeight() > 0) rc.bottom = rc.top + Scaled(child->GetFixedHeight());
    child->SetPos(rc);
}

void CContainerUI::SetManager(CControlHost* pManager, CControlUI* pParent) {
    CControlUI::SetManager(pManager, pParent);
    for (auto& item : m_items) item->SetManager(pManager, this);
}

// Visits the container before its children. The callback must not add or remove children of a
// container being walked, as that would invalidate the loop's iterators.
void CContainerUI::ForEach(FunctionRef<void(CControlUI*)> fn) {
    fn(this);
    for (auto& item : m_items) item->ForEach(fn);
}

// Searches depth first, the container itself before its children, and hidden controls are found
// too. With duplicate names the first in this order wins.
CControlUI* CContainerUI::FindControlByName(const std::wstring& name) {
    if (CControlUI* self = CControlUI::FindControlByName(name)) return self;
    for (auto& item : m_items)
        if (CControlUI* found = item->FindControlByName(name)) return found;
    return nullptr;
}

CControlUI* CContainerUI::FindControlAt(POINT pt) {
    if (!m_bVisible || !::PtInRect(&m_rcItem, pt)) return nullptr;
    // Later children lie on top.
    for (int i = GetCount() - 1; i >= 0; --i) {
        if (!IsChildShown(i)) continue;
        if (CControlUI* found = GetItemAt(i)->FindControlAt(pt)) return found;
    }
    // Switching the mouse off for a container affects only its own surface; the children were
    // asked first and can still be hit.
    return m_bMouseEnabled ? this : nullptr;
}

void CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT clip;
    if (!::IntersectRect(&clip, &rcPaint, &m_rcItem)) return;
    CControlUI::DoPaint(hDC, rcPaint);
    // Children are clipped to their container.
    const int saved = ::SaveDC(hDC);
    ::IntersectClipRect(hDC, clip.left, clip.top, clip.right, clip.bottom);
    // Children are painted in list order over the container's background and border, so the last
    // one ends on top, matching the backward search in FindControlAt.
    for (int i = 0; i < GetCount(); ++i) {
        if (IsChildShown(i)) GetItemAt(i)->DoPaint(hDC, clip);
    }
    ::RestoreDC(hDC, saved);
}

void CContainerUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
    RECT rc;
    long long n;
    if (name == L"inset") {
        if (ParseRectValue(value, rc)) SetInset(rc);
    } else if (name == L"childpadding") {
        if (ParseIntValue(value, n)) SetChildPadding(static_cast<int>(n));
    } else
        CControlUI::SetAttribute(name, value);
}

// Works in two passes: the first adds up what is fixed and counts the flexible children, the
// second places them. With 301 pixels, a child padding of 10 and three children, one of them fixed
// at 80, the fixed part is 80 + 20 = 100. The rest of 201 goes to the two flexible ones as 100 and
// 101.
void CContainerUI::LayoutInLine(const RECT& inner, bool horizontal) {
    // Along the axis: start, end, padding before and after, fixed extent; across it the same.
    auto along = [horizontal](const RECT& r, bool end) {
        return horizontal ? (end ? r.right : r.left) : (end ? r.bottom : r.top);
    };
    auto across = [horizontal](const RECT& r, bool end) {
        return horizontal ? (end ? r.bottom : r.top) : (end ? r.right : r.left);
    };
    auto fixedAlong = [this, horizontal](const CControlUI* c) {
        return Scaled(horizontal ? c->GetFixedWidth() : c->GetFixedHeight());
    };
    auto fixedAcross = [this, horizontal](const CControlUI* c) {
        return Scaled(horizontal ? c->GetFixedHeight() : c->GetFixedWidth());
    };
    const int childPadding = Scaled(m_iChildPadding);

    long fixed = 0;
    int flexible = 0;
    int laidOut = 0;
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (c->IsFloat() || !IsChildShown(i)) continue;
        ++laidOut;
        const RECT pad = Scaled(c->GetPadding());
        fixed += along(pad, false) + along(pad, true);
        if (fixedAlong(c) > 0)
            fixed += fixedAlong(c);
        else
            ++flexible;
    }
    // The child padding stands between children only, hence one less than their number.
    if (laidOut > 1) fixed += static_cast<long>(childPadding) * (laidOut - 1);
    long rest = (along(inner, true) - along(inner, false)) - fixed;
    // When the fixed parts need more than there is, flexible children shrink to nothing and the
    // others may run past the inner rectangle, where painting clips them to the container.
    if (rest < 0) rest = 0;
    long pos = along(inner, false);
    int flexSeen = 0;
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (c->IsFloat() || !IsChildShown(i)) continue;
        const RECT pad = Scaled(c->GetPadding());
        long extent = fixedAlong(c);
        // This is the opposite of the test in the first pass, so a child that gets here was
        // counted and the division by `flexible` cannot be by zero.
        if (extent <= 0) {
            ++flexSeen;
            // The last flexible child takes what integer division leaves over.
            extent = flexSeen == flexible ? rest - rest / flexible * (flexible - 1) : rest / flexible;
        }
        pos += along(pad, false);
        // Across the axis, a child without a fixed size stretches between its paddings.
        const long start = across(inner, false) + across(pad, false);
        const long end =
            fixedAcross(c) > 0 ? start + fixedAcross(c) : across(inner, true) - across(pad, true);
        c->SetPos(horizontal ? RECT{pos, start, pos + extent, end} : RECT{start, pos, end, pos + extent});
        pos += extent + along(pad, true) + childPadding;
    }
}

DWORD CContainerUI::GetDefaultAccessibleRole() const { return 0; }
