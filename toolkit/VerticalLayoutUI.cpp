/*
 * Stacks the shown, non-floating children from top to bottom. The first pass adds up what is
 * fixed, the second walks down with y, placing each child and dividing the remaining height among
 * those without a fixed one.
 */
#include "VerticalLayoutUI.h"

LPCWSTR CVerticalLayoutUI::GetClass() const { return L"VerticalLayout"; }

void CVerticalLayoutUI::LayoutChildren(const RECT& inner) {
    // First the fixed heights and paddings, then the rest shared by the flexible children.
    long fixed = 0;
    int flexible = 0;
    int laidOut = 0;
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (c->IsFloat() || !IsChildShown(i)) continue;
        ++laidOut;
        fixed += c->GetPadding().top + c->GetPadding().bottom;
        if (c->GetFixedHeight() > 0) fixed += c->GetFixedHeight();
        else ++flexible;
    }
    // Gaps lie only between children: three children with a child padding of 5 add 10.
    if (laidOut > 1) fixed += static_cast<long>(m_iChildPadding) * (laidOut - 1);
    long rest = (inner.bottom - inner.top) - fixed;
    // Without this, flexible children would get negative heights when the fixed parts do not fit.
    if (rest < 0) rest = 0;
    long y = inner.top;
    int flexSeen = 0;
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (c->IsFloat() || !IsChildShown(i)) continue;
        const RECT& pad = c->GetPadding();
        long h = c->GetFixedHeight();
        if (h <= 0) {
            ++flexSeen;
            // The last flexible child takes what integer division leaves over.
            h = flexSeen == flexible ? rest - rest / flexible * (flexible - 1) : rest / flexible;
        }
        y += pad.top;
        long left = inner.left + pad.left;
        // A fixed width is kept even when it is wider than the area; otherwise the child stretches
        // to the right padding.
        long right = c->GetFixedWidth() > 0 ? left + c->GetFixedWidth() : inner.right - pad.right;
        c->SetPos({left, y, right, y + h});
        y += h + pad.bottom + m_iChildPadding;
    }
}
