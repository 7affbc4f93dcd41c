#pragma once
#include <windows.h>

class CControlHost;
class CControlUI;
class CKeyboardFocus;

// The mouse and the keyboard of one window, routed to its controls: the control under the
// mouse (hot), the one pressed while the mouse is captured, and the keys, which go to the
// focused control once Tab, Space and Enter have done what they do for the whole window. It sees
// its window as the controls do (CControlHost).
class CInputRouter {
public:
    CInputRouter(CControlHost& window, CKeyboardFocus& focus) : m_window(window), m_focus(focus) {}
    CInputRouter(const CInputRouter&) = delete;
    CInputRouter& operator=(const CInputRouter&) = delete;

    // Mouse, capture, cursor and key messages; true when the window's own handling is done.
    bool Route(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    CControlUI* GetHot() const { return m_pHot; }
    // The control goes away (or, for null, the whole tree): it is neither hot nor pressed any
    // more, and is told nothing. True when it was the hot one.
    bool Forget(const CControlUI* pControl) {
        const bool wasHot = pControl && m_pHot == pControl;
        if (!pControl || m_pHot == pControl) m_pHot = nullptr;
        if (!pControl || m_pPressed == pControl) m_pPressed = nullptr;
        return wasHot;
    }

private:
    CControlUI* HitControl(POINT pt) const;
    void OnMouseMove(POINT pt, WPARAM keys);
    void OnMouseLeave();
    void OnButtonDown(POINT pt, WPARAM keys, bool dbl);
    void OnButtonUp(POINT pt, WPARAM keys);
    bool OnSetCursor();
    bool OnKeyDown(WPARAM key, LPARAM lParam);

    CControlHost& m_window;
    CKeyboardFocus& m_focus;
    CControlUI* m_pHot = nullptr;
    CControlUI* m_pPressed = nullptr;
    bool m_bMouseTracking = false;
};
