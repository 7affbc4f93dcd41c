#include "KeyboardFocus.h"

#include "FocusOrder.h"
#include "NativeFields.h"
#include "toolkit/base/HighContrast.h"
#include "toolkit/controls/ControlUI.h"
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

// Every window's focus of the thread, for the mark shown or hidden at once in all of them; each
// links itself in while it lives.
CKeyboardFocus* g_pFirstFocus = nullptr;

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

CKeyboardFocus::CKeyboardFocus(CControlHost& window, const CNativeFields& fields)
    : m_window(window), m_fields(fields), m_pNext(g_pFirstFocus) {
    g_pFirstFocus = this;
}

CKeyboardFocus::~CKeyboardFocus() {
    for (CKeyboardFocus** link = &g_pFirstFocus; *link; link = &(*link)->m_pNext) {
        if (*link == this) {
            *link = m_pNext;
            return;
        }
    }
}

void CKeyboardFocus::Set(CControlUI* pControl) {
    if (pControl == m_pFocus) return;
    CControlUI* old = m_pFocus;
    m_pFocus = pControl;
    if (g_bFocusMarkShown) {
        if (old) m_window.Invalidate(MarkRect(old));
        if (pControl) m_window.Invalidate(MarkRect(pControl));
    }
    const POINT none = {0, 0};
    if (old) {
        SendUIEvent(old, UIEventType::KillFocus, none);
        m_window.SendNotify(old, kNotifyKillFocus);
    }
    if (pControl) {
        SendUIEvent(pControl, UIEventType::SetFocus, none);
        m_window.SendNotify(pControl, kNotifySetFocus);
        m_window.NotifyAccessibleEvent(EVENT_OBJECT_FOCUS, pControl);
    }
    // Keys go to the window itself unless a native field holds the focus.
    // Only while the window is active: a page shown behind a box or in a hidden window takes
    // no keyboard focus away from where the user is.
    const HWND hWnd = m_window.GetPaintWindow();
    if (hWnd && !m_fields.Contains(m_pFocus) && ::GetActiveWindow() == hWnd) {
        HWND native = ::GetFocus();
        if (native != hWnd && (native == nullptr || ::IsChild(hWnd, native))) ::SetFocus(hWnd);
    }
}

std::vector<CControlUI*> CKeyboardFocus::Order() const {
    std::vector<CControlUI*> reachable;
    CControlUI* root = m_window.GetRoot();
    if (!root) return reachable;
    root->ForEach([&reachable](CControlUI* c) {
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

void CKeyboardFocus::Move(bool backwards) {
    m_window.UpdateLayout();
    const std::vector<CControlUI*> order = Order();
    auto it = std::find(order.begin(), order.end(), m_pFocus);
    const int current = it == order.end() ? -1 : static_cast<int>(it - order.begin());
    const int next = StepFocus(order.size(), current, backwards);
    if (next >= 0) Set(order[static_cast<size_t>(next)]);
}

void CKeyboardFocus::ShowPage(const CControlUI* page) {
    CControlUI* first = nullptr;
    for (CControlUI* c : Order()) {
        if (page && IsInside(c, page)) {
            first = c;
            break;
        }
    }
    if (first)
        Set(first);
    else if (m_pFocus && !m_pFocus->IsVisibleInTree())
        Set(nullptr);
}

void CKeyboardFocus::ReturnToNativeField() const {
    CControlUI* field = m_pFocus;
    if (!field || !field->IsEnabled() || !field->IsVisibleInTree()) return;
    HWND native = field->GetNativeWindow();
    if (native && ::IsWindowVisible(native) && ::IsWindowEnabled(native) && ::GetFocus() != native)
        ::SetFocus(native);
}

void CKeyboardFocus::HandToOwner() const {
    const HWND hWnd = m_window.GetPaintWindow();
    HWND owner = ::GetWindow(hWnd, GW_OWNER);
    HWND focus = ::GetFocus();
    if (owner && (focus == hWnd || (focus && ::IsChild(hWnd, focus)))) ::SetFocus(owner);
}

void CKeyboardFocus::ShowMark(bool bShow) {
    if (g_bFocusMarkShown == bShow) return;
    g_bFocusMarkShown = bShow;
    for (const CKeyboardFocus* focus = g_pFirstFocus; focus; focus = focus->m_pNext)
        if (focus->m_pFocus) focus->m_window.Invalidate(focus->MarkRect(focus->m_pFocus));
}

RECT CKeyboardFocus::MarkRect(const CControlUI* pControl) const {
    RECT rc = pControl->GetPos();
    const int out = m_window.Scale(kFocusMarkGap + kFocusMarkWidth + kFocusMarkHalo);
    ::InflateRect(&rc, out, out);
    return rc;
}

void CKeyboardFocus::OnActivate() const {
    // Only the active window shows where its focus is: an owner behind its box shows none.
    if (g_bFocusMarkShown && m_pFocus) m_window.Invalidate(MarkRect(m_pFocus));
}

void CKeyboardFocus::PaintMark(HDC hDC) const {
    if (!g_bFocusMarkShown || !m_pFocus || !m_pFocus->IsVisibleInTree()) return;
    if (::GetActiveWindow() != m_window.GetPaintWindow()) return;
    // Two rings: the accent shows on light ground, the light halo on the header's dark one.
    RECT halo = MarkRect(m_pFocus);
    const int haloWidth = m_window.Scale(kFocusMarkHalo);
    DrawBorder(hDC, halo, SkinOrSystemColor(kFocusMarkHaloColor, COLOR_WINDOW), haloWidth);
    RECT ring = halo;
    ::InflateRect(&ring, -haloWidth, -haloWidth);
    DrawBorder(hDC, ring, SkinOrSystemColor(m_dwMarkColor, COLOR_HIGHLIGHT), m_window.Scale(kFocusMarkWidth));
}
