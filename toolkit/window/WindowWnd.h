#pragma once
#include <windows.h>

#include "support/Handles.h"

// Base of every skinned window: owns the window handle and routes the window procedure to
// the virtual message handler.
class CWindowWnd {
public:
    CWindowWnd();
    virtual ~CWindowWnd();

    HWND GetHWND() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // Registers the class (once; an existing class counts as success) and creates the window.
    // hwndParent becomes the owner of a top-level window.
    HWND Create(HWND hwndParent, LPCWSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x = CW_USEDEFAULT,
                int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT, HMENU hMenu = nullptr);

    // Shows the window normally, disables its owner and runs a message loop for every
    // window of the thread until this window is gone. The result is the wParam of the
    // WM_CLOSE that closed it (0 when none was fetched). A WM_QUIT ends the loop and is
    // posted again for the enclosing loop.
    UINT ShowModal();

    void ShowWindow(bool bShow = true, bool bTakeFocus = true);
    // Posts WM_CLOSE with the result as wParam; nothing when the window no longer exists.
    void Close(UINT nRet = IDOK);
    // Centres over the owner (unless it is minimised) or in the nearest monitor's work area,
    // then keeps the window inside that work area. No resize, no Z-order change, no activation.
    void CenterWindow();
    // Large and small icons from an icon group resource of the instance.
    void SetIcon(UINT nRes);

    LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);

protected:
    virtual LPCWSTR GetWindowClassName() const = 0;
    // A system class to superclass; none by default, so a class of our own is registered.
    virtual LPCWSTR GetSuperClassName() const;
    virtual UINT GetClassStyle() const;
    virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    // Called after the window's last message (WM_NCDESTROY); does nothing by default.
    virtual void OnFinalMessage(HWND hWnd);

    bool RegisterWindowClass();
    bool RegisterSuperclass();
    // Nothing thrown below may cross the system's frames: the procedure logs it and answers
    // as DefWindowProcW would.
    static LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept;

    static LRESULT Dispatch(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = nullptr;
    WNDPROC m_OldWndProc = ::DefWindowProcW;

private:
    CIconHandle m_iconBig;
    CIconHandle m_iconSmall;
    void ReleaseIcons();
};
