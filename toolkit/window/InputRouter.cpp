#include "InputRouter.h"

#include "KeyboardFocus.h"
#include "toolkit/controls/ControlUI.h"
#include <windowsx.h>
#include <climits>

CControlUI* CInputRouter::HitControl(POINT pt) const {
    CControlUI* root = m_window.GetRoot();
    return root ? root->FindControlAt(pt) : nullptr;
}

void CInputRouter::OnMouseMove(POINT pt, WPARAM keys) {
    if (!m_bMouseTracking) {
        TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, m_window.GetPaintWindow(), 0};
        m_bMouseTracking = ::TrackMouseEvent(&tme) != FALSE;
    }
    CControlUI* hit = HitControl(pt);
    if (hit && !hit->IsEnabled()) hit = nullptr;
    if (hit != m_pHot) {
        CControlUI* old = m_pHot;
        m_pHot = hit;
        SendUIEvent(old, UIEventType::MouseLeave, pt);
        SendUIEvent(m_pHot, UIEventType::MouseEnter, pt);
        m_window.UpdateToolTip();
    }
    SendUIEvent(m_pPressed ? m_pPressed : m_pHot, UIEventType::MouseMove, pt, keys);
}

void CInputRouter::OnMouseLeave() {
    m_bMouseTracking = false;
    if (m_pPressed) return;  // the capture still follows the pressed control
    CControlUI* old = m_pHot;
    m_pHot = nullptr;
    const POINT outside = {LONG_MIN, LONG_MIN};
    SendUIEvent(old, UIEventType::MouseLeave, outside);
    m_window.UpdateToolTip();
}

void CInputRouter::OnButtonDown(POINT pt, WPARAM keys, bool dbl) {
    CKeyboardFocus::ShowMark(false);
    CControlUI* hit = HitControl(pt);
    m_focus.Set(hit && hit->IsFocusable() && hit->IsEnabled() ? hit : nullptr);
    if (!hit || !hit->IsEnabled()) return;
    m_pPressed = hit;
    ::SetCapture(m_window.GetPaintWindow());
    SendUIEvent(hit, dbl ? UIEventType::DblClick : UIEventType::ButtonDown, pt, keys);
}

void CInputRouter::OnButtonUp(POINT pt, WPARAM keys) {
    CControlUI* pressed = m_pPressed;
    m_pPressed = nullptr;
    // Released before the control acts: a click may open a modal box.
    if (::GetCapture() == m_window.GetPaintWindow()) ::ReleaseCapture();
    SendUIEvent(pressed, UIEventType::ButtonUp, pt, keys);
}

bool CInputRouter::OnSetCursor() {
    POINT pt;
    ::GetCursorPos(&pt);
    ::ScreenToClient(m_window.GetPaintWindow(), &pt);
    CControlUI* hit = HitControl(pt);
    if (!hit) return false;
    SendUIEvent(hit, UIEventType::SetCursor, pt);
    return true;
}

bool CInputRouter::OnKeyDown(WPARAM key, LPARAM lParam) {
    if (key == VK_TAB) {
        CKeyboardFocus::ShowMark(true);
        m_focus.Move(::GetKeyState(VK_SHIFT) < 0);
        return true;
    }
    CControlUI* focus = m_focus.Get();
    if (!focus) return false;
    if (key == VK_SPACE || key == VK_RETURN) {
        CKeyboardFocus::ShowMark(true);
        // A held key presses once: its repeats would toggle an option back and forth, or
        // answer the box that the first press opened.
        if (lParam & (1 << 30)) return true;
    }
    const POINT none = {0, 0};
    SendUIEvent(focus, UIEventType::KeyDown, none, key);
    return false;
}

bool CInputRouter::Route(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    const POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (uMsg) {
    case WM_MOUSEMOVE:
        OnMouseMove(pt, wParam);
        return true;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        OnButtonDown(pt, wParam, uMsg == WM_LBUTTONDBLCLK);
        return true;
    case WM_LBUTTONUP:
        OnButtonUp(pt, wParam);
        return true;
    case WM_CAPTURECHANGED:
        if (m_pPressed && reinterpret_cast<HWND>(lParam) != m_window.GetPaintWindow()) {
            // Capture taken away mid-press: the press ends without a click.
            CControlUI* pressed = m_pPressed;
            m_pPressed = nullptr;
            const POINT outside = {LONG_MIN, LONG_MIN};
            SendUIEvent(pressed, UIEventType::ButtonUp, outside);
        }
        return false;
    case WM_SETCURSOR:
        if (LOWORD(lParam) != HTCLIENT || reinterpret_cast<HWND>(wParam) != m_window.GetPaintWindow()) return false;
        if (!OnSetCursor()) return false;
        lRes = TRUE;
        return true;
    case WM_KEYDOWN:
        return OnKeyDown(wParam, lParam);
    case WM_CHAR:
        SendUIEvent(m_focus.Get(), UIEventType::Char, {0, 0}, wParam);
        return false;
    default:
        return false;
    }
}
