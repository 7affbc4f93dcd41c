/*
 * Turns window messages into events for single controls. MessageHandler takes the registered
 * messages first, then switches over the system's; mouse messages go to the control under the
 * pointer or the pressed one, keys to the focused one. The state shared between messages is
 * m_pHot, m_pPressed and m_pFocus, and the handlers change it before they send an event, since a
 * control may react by causing further messages. A true result means the message is answered with
 * lRes; false leaves it to the caller.
 */
#include "PaintManagerUI.h"

#include "ControlLocator.h"
#include "TimerTable.h"
#include "TooltipHost.h"
#include <windowsx.h>
#include <algorithm>
#include <climits>
#include <vector>

void CPaintManagerUI::SendEvent(CControlUI* pControl, UIEventType type, POINT pt, WPARAM wParam) {
    if (!pControl) return;
    TEventUI event;
    event.Type = type;
    event.pSender = pControl;
    event.dwTimestamp = ::GetTickCount();
    event.ptMouse = pt;
    event.wParam = wParam;
    pControl->DoEvent(event);
}

void CPaintManagerUI::OnMouseMove(POINT pt, WPARAM keys) {
    // Windows reports a leave once per request, so tracking is asked for again on the first move
    // after each WM_MOUSELEAVE.
    if (!m_bMouseTracking) {
        TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, m_hWndPaint, 0};
        m_bMouseTracking = ::TrackMouseEvent(&tme) != FALSE;
    }
    CControlUI* hit = FindControl(pt);
    // A disabled control counts as no control: it gets no enter event and shows no tooltip.
    if (hit && !hit->IsEnabled()) hit = nullptr;
    if (hit != m_pHot) {
        CControlUI* old = m_pHot;
        m_pHot = hit;
        SendEvent(old, UIEventType::MouseLeave, pt);
        SendEvent(m_pHot, UIEventType::MouseEnter, pt);
        UpdateToolTip();
    }
    // During a press the moves go to the pressed control even when the pointer is over another, so
    // a drag can be followed beyond its edge.
    SendEvent(m_pPressed ? m_pPressed : m_pHot, UIEventType::MouseMove, pt, keys);
}

void CPaintManagerUI::OnMouseLeave() {
    m_bMouseTracking = false;
    if (m_pPressed) return;  // the capture still follows the pressed control
    CControlUI* old = m_pHot;
    m_pHot = nullptr;
    // A point far outside the client area, for a leave that has no position of its own.
    const POINT outside = {LONG_MIN, LONG_MIN};
    SendEvent(old, UIEventType::MouseLeave, outside);
    UpdateToolTip();
}

void CPaintManagerUI::OnButtonDown(POINT pt, WPARAM keys, bool dbl) {
    ShowFocusMark(false);
    CControlUI* hit = FindControl(pt);
    // A click on empty ground or on a control that takes no focus clears the focus. This comes
    // before the press, so the old control has had its KillFocus when the new one gets its
    // ButtonDown.
    SetFocus(hit && hit->IsFocusable() && hit->IsEnabled() ? hit : nullptr);
    if (!hit || !hit->IsEnabled()) return;
    m_pPressed = hit;
    ::SetCapture(m_hWndPaint);
    SendEvent(hit, dbl ? UIEventType::DblClick : UIEventType::ButtonDown, pt, keys);
}

void CPaintManagerUI::OnButtonUp(POINT pt, WPARAM keys) {
    CControlUI* pressed = m_pPressed;
    // Cleared before the capture goes: ReleaseCapture sends WM_CAPTURECHANGED at once, and with
    // m_pPressed still set that branch would end the press as a cancelled one, without a click.
    m_pPressed = nullptr;
    // Released before the control acts: a click may open a modal box.
    if (::GetCapture() == m_hWndPaint) ::ReleaseCapture();
    SendEvent(pressed, UIEventType::ButtonUp, pt, keys);
}

bool CPaintManagerUI::OnKeyDown(WPARAM key, LPARAM lParam) {
    if (key == VK_TAB) {
        ShowFocusMark(true);
        // GetKeyState is negative while the key is down, so Shift+Tab goes backwards.
        MoveFocus(::GetKeyState(VK_SHIFT) < 0);
        return true;
    }
    if (!m_pFocus) return false;
    // Bit 30 of lParam, tested below, is set when the key was already down before this message.
    if (key == VK_SPACE || key == VK_RETURN) {
        ShowFocusMark(true);
        // A held key presses once: its repeats would toggle an option back and forth, or
        // answer the box that the first press opened.
        if (lParam & (1 << 30)) return true;
    }
    const POINT none = {0, 0};
    SendEvent(m_pFocus, UIEventType::KeyDown, none, key);
    // The control has seen the key, but the caller may still act on it, as with Escape.
    return false;
}

bool CPaintManagerUI::OnSetCursor() {
    POINT pt;
    ::GetCursorPos(&pt);
    ::ScreenToClient(m_hWndPaint, &pt);
    CControlUI* hit = FindControl(pt);
    if (!hit) return false;
    SendEvent(hit, UIEventType::SetCursor, pt);
    return true;
}

void CPaintManagerUI::OnClose() {
    // The owner takes the keyboard focus back from a closing owned window.
    HWND owner = ::GetWindow(m_hWndPaint, GW_OWNER);
    HWND focus = ::GetFocus();
    // The focus may be in a native field, a child of this window, as well as in the window itself;
    // focus held elsewhere is left alone.
    if (owner && (focus == m_hWndPaint || (focus && ::IsChild(m_hWndPaint, focus)))) ::SetFocus(owner);
}

void CPaintManagerUI::ReturnKeyboardFocusToNativeField() {
    CControlUI* field = m_pFocus;
    // m_pFocus outlives a change of the keyboard focus, so by now its control may be disabled or
    // hidden.
    if (!field || !field->IsEnabled() || !field->IsVisibleInTree()) return;
    HWND native = field->GetNativeWindow();
    if (native && ::IsWindowVisible(native) && ::IsWindowEnabled(native) && ::GetFocus() != native)
        ::SetFocus(native);
}

// WM_DESTROY comes while the window handle is still valid, which RemoveAllTimers needs to stop the
// system's timers.
void CPaintManagerUI::OnDestroy() {
    DisconnectAccessible();
    RemoveAllTimers();
    m_pHot = m_pPressed = nullptr;
    m_tooltip.reset();
}

// Finds a control by the name held in a global atom, a number that another process can pass in a
// message, and answers in screen coordinates, text or state bits. An unreadable atom or an unknown
// name gives 0.
LRESULT CPaintManagerUI::AnswerLocator(WPARAM atom, LPARAM query) const {
    wchar_t name[256] = {};
    if (::GlobalGetAtomNameW(static_cast<ATOM>(atom), name, 256) == 0) return 0;
    CControlUI* c = FindControl(std::wstring(name));
    if (!c) return 0;
    RECT rc = c->GetPos();
    POINT tl = {rc.left, rc.top}, br = {rc.right, rc.bottom};
    ::ClientToScreen(m_hWndPaint, &tl);
    ::ClientToScreen(m_hWndPaint, &br);
    switch (query) {
    case CONTROL_QUERY_TOP_LEFT:
        // Each coordinate is cut to 16 bits, so the asker must extend the sign: x = -8 on a
        // monitor left of the main one travels as 0xFFF8.
        return MAKELRESULT(static_cast<WORD>(tl.x), static_cast<WORD>(tl.y));
    case CONTROL_QUERY_BOTTOM_RIGHT:
        return MAKELRESULT(static_cast<WORD>(br.x), static_cast<WORD>(br.y));
    case CONTROL_QUERY_TEXT: {
        // The asker owns the atom and deletes it; a text an atom cannot hold gives 0.
        const std::wstring text = c->GetText();
        return text.empty() || text.size() > 255 ? 0 : static_cast<LRESULT>(::GlobalAddAtomW(text.c_str()));
    }
    default: {
        LRESULT state = CONTROL_STATE_EXISTS;
        if (c->IsVisibleInTree()) state |= CONTROL_STATE_VISIBLE;
        if (c->IsEnabled()) state |= CONTROL_STATE_ENABLED;
        if (c->IsSelected()) state |= CONTROL_STATE_SELECTED;
        if (m_pFocus == c) state |= CONTROL_STATE_FOCUSED;
        return state;
    }
    }
}

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    lRes = 0;
    if (!m_hWndPaint) return false;
    if (uMsg == GetControlLocatorMessage() && uMsg != 0) {
        lRes = AnswerLocator(wParam, lParam);
        return true;
    }
    if (uMsg == WM_ACTIVATE) OnActivateFocusMark();  // and on to the handling below
    if (uMsg == WM_GETOBJECT) {
        lRes = AnswerGetObject(wParam, lParam);
        // A 0 answer means no object was given, and the message goes on to the caller.
        return lRes != 0;
    }
    // RegisterWindowMessageW returns 0 on failure, which is also WM_NULL; the second test keeps
    // that message from being taken for an action.
    if (uMsg == AccessibleActionMessage() && uMsg != 0) {
        OnAccessibleAction(static_cast<LONG>(wParam));
        return true;
    }
    if (uMsg == WindowInitMessage() && uMsg != 0) {
        // One registered message serves two moments: OnPaint posts it with 0 before the first
        // picture and with kAfterFirstPicture once that picture is out.
        if (wParam == kAfterFirstPicture) {
            OnFirstPictureOut();
        } else {
            OnWindowInit();
        }
        return true;
    }
    // These macros keep the sign, which matters while the mouse is captured: a low word of 0xFFFB
    // is x = -5, left of the window. For messages without a position pt is meaningless and unused.
    const POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (uMsg) {
    case WM_ERASEBKGND:
        // Reports the background as erased; PaintTo fills it itself, and a separate erase would
        // flicker.
        lRes = 1;
        return true;
    case WM_PAINT:
        OnPaint();
        return true;
    case WM_PRINTCLIENT: {
        UpdateLayout();
        RECT client;
        ::GetClientRect(m_hWndPaint, &client);
        PaintTo(reinterpret_cast<HDC>(wParam), client);
        return true;
    }
    case WM_SIZE:
        // Only marks the layout as stale; the next paint or UpdateLayout does the work, so several
        // size changes can share one layout.
        NeedUpdate();
        return false;
    case WM_SETTINGCHANGE:
    case WM_SYSCOLORCHANGE:
        OnSystemColorsChanged();
        return false;
    case WM_DPICHANGED:
        OnDpiChanged(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return true;
    case WM_TIMER:
        return OnTimer(wParam);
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
        // lParam is the window that gains the capture, so a capture that stays with this window
        // does not end the press.
        if (m_pPressed && reinterpret_cast<HWND>(lParam) != m_hWndPaint) {
            // Capture taken away mid-press: the press ends without a click.
            CControlUI* pressed = m_pPressed;
            m_pPressed = nullptr;
            const POINT outside = {LONG_MIN, LONG_MIN};
            SendEvent(pressed, UIEventType::ButtonUp, outside);
        }
        return false;
    case WM_SETCURSOR:
        // A native field's cursor messages also pass through its parent; those and the ones for
        // the frame keep their usual cursor.
        if (LOWORD(lParam) != HTCLIENT || reinterpret_cast<HWND>(wParam) != m_hWndPaint) return false;
        if (OnSetCursor()) {
            lRes = TRUE;
            return true;
        }
        return false;
    case WM_KEYDOWN:
        return OnKeyDown(wParam, lParam);
    case WM_CHAR:
        if (m_pFocus) SendEvent(m_pFocus, UIEventType::Char, {0, 0}, wParam);
        return false;
    case WM_COMMAND:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
        // For a control's message lParam holds the child's handle, which leads back to the field
        // that owns it.
        CControlUI* field = NativeFieldOf(reinterpret_cast<HWND>(lParam));
        return field && field->OnNativeMessage(uMsg, wParam, lParam, lRes);
    }
    case WM_SETFOCUS:
        // Windows gives the focus to the window itself on activation; if a native field was in
        // use, typing has to go on there.
        ReturnKeyboardFocusToNativeField();
        return false;
    case WM_CLOSE:
        OnClose();
        return false;
    case WM_DESTROY:
        OnDestroy();
        return false;
    default:
        return false;
    }
}

bool CPaintManagerUI::TranslateMessage(const MSG* pMsg) {
    if (!pMsg || pMsg->message != WM_KEYDOWN) return false;
    // Enter, Escape and Tab typed into a native field belong to its window, which decides
    // what they do (a single-line field has no use for them).
    if (pMsg->wParam != VK_RETURN && pMsg->wParam != VK_ESCAPE && pMsg->wParam != VK_TAB) return false;
    HWND parent = ::GetParent(pMsg->hwnd);
    if (!parent) return false;
    for (CPaintManagerUI* pm : Instances()) {
        // Only a registered field directly inside a manager's window qualifies. Its key is sent to
        // that window, where OnKeyDown treats it like any other, and true tells the caller that it
        // has been handled.
        if (pm->m_hWndPaint == parent && pm->NativeFieldOf(pMsg->hwnd)) {
            ::SendMessageW(parent, WM_KEYDOWN, pMsg->wParam, pMsg->lParam);
            return true;
        }
    }
    return false;
}
