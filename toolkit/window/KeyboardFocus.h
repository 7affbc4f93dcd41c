#pragma once
#include <windows.h>
#include <vector>

class CControlHost;
class CControlUI;
class CNativeFields;

// The keyboard focus of one window: which control has it, the order Tab follows, the focus on a
// page that has just been shown, the window's own focus between the window, its native fields
// and its owner, and the mark that shows a keyboard user where the focus is. It sees its window
// as the controls do (CControlHost).
class CKeyboardFocus {
public:
    CKeyboardFocus(CControlHost& window, const CNativeFields& fields);
    ~CKeyboardFocus();
    CKeyboardFocus(const CKeyboardFocus&) = delete;
    CKeyboardFocus& operator=(const CKeyboardFocus&) = delete;

    CControlUI* Get() const { return m_pFocus; }
    // Moves the focus, telling both controls and the window's receivers ("killfocus",
    // "setfocus") and readers.
    void Set(CControlUI* pControl);
    // The control goes away (or, for null, the whole tree): it no longer has the focus, and is
    // told nothing.
    void Forget(const CControlUI* pControl) {
        if (!pControl || m_pFocus == pControl) m_pFocus = nullptr;
    }
    // The visible, enabled controls that take the focus, in the order Tab visits them.
    std::vector<CControlUI*> Order() const;
    // Tab or Shift+Tab.
    void Move(bool backwards);
    // A tab layout has shown `page` (laid out already): the focus goes to its first control.
    void ShowPage(const CControlUI* page);

    // The window itself got the keyboard focus back (a box closed, the window was activated):
    // hands it on to the native field of the control counted as focused, which otherwise
    // would look focused and never see a key.
    void ReturnToNativeField() const;
    // The window closes: its owner takes the keyboard focus back.
    void HandToOwner() const;

    // Whether the focused control is drawn with its mark (after keyboard use, for every window
    // of the thread); the mark's colour comes from the layout's window element.
    static void ShowMark(bool bShow);
    void SetMarkColor(DWORD argb) { m_dwMarkColor = argb; }
    // The window was activated or deactivated: only the active window shows its mark.
    void OnActivate() const;
    void PaintMark(HDC hDC) const;

private:
    RECT MarkRect(const CControlUI* pControl) const;

    CControlHost& m_window;
    const CNativeFields& m_fields;
    CKeyboardFocus* m_pNext;  // the thread's next window focus
    CControlUI* m_pFocus = nullptr;
    DWORD m_dwMarkColor = 0xFF2A70E6;
};
