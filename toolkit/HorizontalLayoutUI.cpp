/*
 * Places the shown, non-floating children from left to right. A first pass sums fixed widths,
 * paddings and gaps; a second gives each child its rectangle and shares the remaining width among
 * the children without a fixed one.
 */
#include "HorizontalLayoutUI.h"

LPCWSTR CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayout"; }

void CHorizontalLayoutUI::LayoutChildren(const RECT& inner) {
    // First the fixed widths and paddings, then the rest shared by the flexible children.
    long fixed = 0;
    int flexible = 0;
    int laidOut = 0;
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (c->IsFloat() || !IsChildShown(i)) continue;
        ++laidOut;
        fixed += c->GetPadding().left + c->GetPadding().right;
        if (c->GetFixedWidth() > 0) fixed += c->GetFixedWidth();
        else ++flexible;
    }
    if (laidOut > 1) fixed += static_cast<long>(m_iChildPadding) * (laidOut - 1);
    long rest = (inner.right - inner.left) - fixed;
    // When the fixed parts need more than the width, flexible children get zero width and the row
    // may run past the right edge.
    if (rest < 0) rest = 0;
    long x = inner.left;
    int flexSeen = 0;
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (c->IsFloat() || !IsChildShown(i)) continue;
        const RECT& pad = c->GetPadding();
        long w = c->GetFixedWidth();
        if (w <= 0) {
            ++flexSeen;
            // The last flexible child takes the division's remainder: 100 shared by 3 gives 33, 33
            // and 34.
            w = flexSeen == flexible ? rest - rest / flexible * (flexible - 1) : rest / flexible;
        }
        x += pad.left;
        long top = inner.top + pad.top;
        long bottom = c->GetFixedHeight() > 0 ? top + c->GetFixedHeight() : inner.bottom - pad.bottom;
        c->SetPos({x, top, x + w, bottom});
        x += w + pad.right + m_iChildPadding;
    }
}
