// Keyboard focus: the order Tab follows, the focus on a page that has just been shown, and the
// mark that shows a keyboard user where the focus is.
#include "PaintManagerUI.h"

#include "FocusOrder.h"
#include "toolkit/base/HighContrast.h"
#include "toolkit/images/RenderUI.h"
#include <algorithm>

namespace {
// The mark lies just outside the control, so it never covers the control's own picture.
const int kFocusMarkGap = 2;
const int kFocusMarkWidth = 2;
const int kFocusMarkHalo = 1;
const DWORD kFocusMarkHaloColor = 0xFFFFFFFF;

// Shown as Windows shows its focus cues: once the user moves around with the keyboard, hidden
// again when the mouse is pressed. One setting for every window of the thread, so a box that a
// key opened shows its focus too.
bool g_bFocusMarkShown = false;

bool IsOnShownPage(const CControlUI* control) {
    for (const CControlUI* p = control->GetParent(); p; p = p->GetParent())
        if (p->IsKind(ControlKind::TabLayout)) return true;
    return false;
}

bool IsInside(const CControlUI* control, const CControlUI* ancestor) {
    for (const CControlUI* p = control; p; p = p->GetParent())
        if (p == ancestor) return true;
    return false;
}
}  // namespace

std::vector<CControlUI*> CPaintManagerUI::GetFocusOrder() const {
    std::vector<CControlUI*> reachable;
    if (!m_pRoot) return reachable;
    m_pRoot->ForEach([&reachable](CControlUI* c) {
        if (c->IsFocusable() && c->IsEnabled() && c->IsVisibleInTree()) reachable.push_back(c);
    });
    std::vector<TFocusCandidate> candidates;
    for (CControlUI* c : reachable) {
        TFocusCandidate candidate;
        candidate.rc = c->GetPos();
        candidate.bOnPage = IsOnShownPage(c);
        candidates.push_back(candidate);
    }
    std::vector<CControlUI*> order;
    for (size_t i : ComputeFocusOrder(candidates)) order.push_back(reachable[i]);
    return order;
}

void CPaintManagerUI::MoveFocus(bool backwards) {
    UpdateLayout();
    const std::vector<CControlUI*> order = GetFocusOrder();
    auto it = std::find(order.begin(), order.end(), m_pFocus);
    const int current = it == order.end() ? -1 : static_cast<int>(it - order.begin());
    const int next = StepFocus(order.size(), current, backwards);
    if (next >= 0) SetFocus(order[static_cast<size_t>(next)]);
}

void CPaintManagerUI::OnPageShown(CControlUI* page) {
    // The new page's controls get their places before the first of them is chosen.
    NeedUpdate();
    UpdateLayout();
    // Readers hear the page by its name first, then the control that takes the focus in it.
    NotifyAccessibleEvent(EVENT_OBJECT_SHOW, page);
    CControlUI* first = nullptr;
    for (CControlUI* c : GetFocusOrder()) {
        if (page && IsInside(c, page)) {
            first = c;
            break;
        }
    }
    if (first)
        SetFocus(first);
    else if (m_pFocus && !m_pFocus->IsVisibleInTree())
        SetFocus(nullptr);
}

bool CPaintManagerUI::IsFocusMarkShown() { return g_bFocusMarkShown; }

void CPaintManagerUI::ShowFocusMark(bool bShow) {
    if (g_bFocusMarkShown == bShow) return;
    g_bFocusMarkShown = bShow;
    for (CPaintManagerUI* pm : Instances())
        if (pm->m_pFocus) pm->Invalidate(pm->FocusMarkRect(pm->m_pFocus));
}

RECT CPaintManagerUI::FocusMarkRect(const CControlUI* control) const {
    RECT rc = control->GetPos();
    const int out = Scale(kFocusMarkGap + kFocusMarkWidth + kFocusMarkHalo);
    ::InflateRect(&rc, out, out);
    return rc;
}

void CPaintManagerUI::OnActivateFocusMark() {
    // Only the active window shows where its focus is: an owner behind its box shows none.
    if (g_bFocusMarkShown && m_pFocus) Invalidate(FocusMarkRect(m_pFocus));
}

void CPaintManagerUI::PaintFocusMark(HDC hDC) {
    if (!g_bFocusMarkShown || !m_pFocus || !m_pFocus->IsVisibleInTree()) return;
    if (::GetActiveWindow() != m_hWndPaint) return;
    // Two rings: the accent shows on light ground, the light halo on the header's dark one.
    RECT halo = FocusMarkRect(m_pFocus);
    const int haloWidth = Scale(kFocusMarkHalo);
    DrawBorder(hDC, halo, SkinOrSystemColor(kFocusMarkHaloColor, COLOR_WINDOW), haloWidth);
    RECT ring = halo;
    ::InflateRect(&ring, -haloWidth, -haloWidth);
    DrawBorder(hDC, ring, SkinOrSystemColor(m_dwFocusMarkColor, COLOR_HIGHLIGHT), Scale(kFocusMarkWidth));
}
