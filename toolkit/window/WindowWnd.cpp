/*
 * Ties a native window to a C++ object. Create registers the window class and hands the object to
 * the system, Dispatch stores it in the window's user data at WM_NCCREATE, and messages then go to
 * HandleMessage until WM_NCDESTROY cuts the link. The same path sets and clears m_hWnd, which
 * tells the other methods whether there is a window to act on. ShowModal runs a nested message
 * loop and takes its result from the WM_CLOSE that Close posts.
 */
#include "WindowWnd.h"
#include "PaintManagerUI.h"
#include "toolkit/base/ResourceArchive.h"
#include "toolkit/base/WindowGeometry.h"
#include "support/LogFile.h"

CWindowWnd::CWindowWnd() = default;

// With the user data cleared, Dispatch sends the remaining messages to DefWindowProcW, so
// OnFinalMessage is not called for a window destroyed here.
CWindowWnd::~CWindowWnd() {
    // The object may go before its window (a local box whose loop ended on WM_QUIT): the
    // window must not call back into a dead object.
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
        ::DestroyWindow(m_hWnd);
    }
    // Comes after DestroyWindow because the window uses the icons until then.
    ReleaseIcons();
}

LPCWSTR CWindowWnd::GetSuperClassName() const { return nullptr; }

UINT CWindowWnd::GetClassStyle() const { return 0; }

void CWindowWnd::OnFinalMessage(HWND) {}

bool CWindowWnd::RegisterWindowClass() {
    WNDCLASSW wc = {};
    wc.style = GetClassStyle();
    wc.lpfnWndProc = CWindowWnd::WndProc;
    wc.hInstance = CResourceArchive::GetInstance();
    wc.hIcon = nullptr;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // Without a brush the system erases nothing before WM_PAINT, so the background is left to the
    // window's own painting.
    wc.hbrBackground = nullptr;
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = GetWindowClassName();
    if (::RegisterClassW(&wc) != 0) return true;
    // A second window with the same class name finds the class registered, which counts as
    // success.
    return ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool CWindowWnd::RegisterSuperclass() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    // Looks among the system's classes first, then among those registered by the module.
    if (!::GetClassInfoExW(nullptr, GetSuperClassName(), &wc) &&
        !::GetClassInfoExW(CResourceArchive::GetInstance(), GetSuperClassName(), &wc))
        return false;
    // Stored per object and before registering, so it is also set when the class already exists.
    // HandleMessage passes messages on to it.
    m_OldWndProc = wc.lpfnWndProc;
    wc.lpfnWndProc = CWindowWnd::WndProc;
    wc.hInstance = CResourceArchive::GetInstance();
    wc.lpszClassName = GetWindowClassName();
    if (::RegisterClassExW(&wc) != 0) return true;
    return ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CWindowWnd::Create(HWND hwndParent, LPCWSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y,
                        int cx, int cy, HMENU hMenu) {
    if (GetSuperClassName() != nullptr) {
        if (!RegisterSuperclass()) return nullptr;
    } else if (!RegisterWindowClass()) {
        return nullptr;
    }
    // The last argument comes back as lpCreateParams in WM_NCCREATE, so m_hWnd is already valid in
    // handlers that run before this call returns.
    m_hWnd = ::CreateWindowExW(dwExStyle, GetWindowClassName(), pstrName, dwStyle, x, y, cx, cy, hwndParent,
                               hMenu, CResourceArchive::GetInstance(), this);
    return m_hWnd;
}

// An exception must not travel through the system code that calls a window procedure. It is logged
// here and the message gets the default treatment instead.
LRESULT CALLBACK CWindowWnd::WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept {
    try {
        return Dispatch(hWnd, uMsg, wParam, lParam);
    } catch (...) {
        g_LogFile.WriteLog("WindowWnd", __LINE__, L"exception in the window procedure, message 0x%04X", uMsg);
        return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
}

LRESULT CWindowWnd::Dispatch(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CWindowWnd* pThis = nullptr;
    if (uMsg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<LPCREATESTRUCTW>(lParam);
        pThis = static_cast<CWindowWnd*>(cs->lpCreateParams);
        if (pThis) {
            pThis->m_hWnd = hWnd;
            ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pThis));
        }
    } else {
        // Still null for messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO; those
        // take the default path at the end.
        pThis = reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
        // The last message of a window, handled here without going through HandleMessage. The old
        // procedure runs first, while the link still exists. OnFinalMessage comes last and pThis
        // is not used after it, so an override may delete the object; the result is kept in a
        // local for that reason.
        if (uMsg == WM_NCDESTROY && pThis) {
            LRESULT lRes = ::CallWindowProcW(pThis->m_OldWndProc, hWnd, uMsg, wParam, lParam);
            ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
            pThis->m_hWnd = nullptr;
            pThis->ReleaseIcons();
            pThis->OnFinalMessage(hWnd);
            return lRes;
        }
    }
    if (pThis) return pThis->HandleMessage(uMsg, wParam, lParam);
    return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// The fallback for messages an override does not handle; for a superclassed window it is the
// original control's procedure.
LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ::CallWindowProcW(m_OldWndProc, m_hWnd, uMsg, wParam, lParam);
}

UINT CWindowWnd::ShowModal() {
    if (!m_hWnd || !::IsWindow(m_hWnd)) return 0;
    // A local copy, because m_hWnd becomes null at WM_NCDESTROY while the loop still has to ask
    // whether the window exists.
    const HWND hWnd = m_hWnd;
    UINT nRet = 0;
    HWND hWndOwner = ::GetWindow(hWnd, GW_OWNER);
    ::ShowWindow(hWnd, SW_SHOWNORMAL);
    // A disabled owner takes no mouse or keyboard input, which is what makes the window modal.
    if (hWndOwner) ::EnableWindow(hWndOwner, FALSE);
    MSG msg = {};
    bool quit = false;
    while (::IsWindow(hWnd)) {
        BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        // 0 means WM_QUIT and -1 an error; both end the loop, but only WM_QUIT is passed on.
        if (got == 0 || got == -1) {
            quit = got == 0;
            break;
        }
        // Close(2) arrives here as wParam 2 and becomes the return value. Only a posted WM_CLOSE
        // passes through the queue; after one that was sent directly the result stays 0. The owner
        // is enabled before the message is dispatched, since Windows would otherwise activate some
        // other window when this one is destroyed.
        if (msg.message == WM_CLOSE && msg.hwnd == hWnd) {
            nRet = static_cast<UINT>(msg.wParam);
            if (hWndOwner) {
                ::EnableWindow(hWndOwner, TRUE);
                ::SetFocus(hWndOwner);
            }
        }
        if (!CPaintManagerUI::TranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    if (hWndOwner) {
        ::EnableWindow(hWndOwner, TRUE);
        ::SetFocus(hWndOwner);
    }
    // This loop has consumed WM_QUIT, so it is posted again with its exit code for the outer loop
    // to end as well.
    if (quit) ::PostQuitMessage(static_cast<int>(msg.wParam));
    return nRet;
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
    if (!::IsWindow(m_hWnd)) return;
    ::ShowWindow(m_hWnd, bShow ? (bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

// Posting lets the caller finish before the window closes, and puts the code where ShowModal can
// read it.
void CWindowWnd::Close(UINT nRet) {
    if (!::IsWindow(m_hWnd)) return;
    ::PostMessageW(m_hWnd, WM_CLOSE, static_cast<WPARAM>(nRet), 0);
}

void CWindowWnd::CenterWindow() {
    if (!::IsWindow(m_hWnd)) return;
    RECT rcWindow;
    ::GetWindowRect(m_hWnd, &rcWindow);
    HWND hWndOwner = ::GetWindow(m_hWnd, GW_OWNER);
    HMONITOR monitor = ::MonitorFromWindow(hWndOwner ? hWndOwner : m_hWnd, MONITOR_DEFAULTTONEAREST);
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    ::GetMonitorInfoW(monitor, &mi);
    RECT rcCenter = mi.rcWork;
    // A minimised owner has no useful position on the screen, so the work area of the monitor is
    // used instead.
    if (hWndOwner && !::IsIconic(hWndOwner)) ::GetWindowRect(hWndOwner, &rcCenter);
    POINT origin = ComputeCenteredOrigin(rcCenter, rcWindow, mi.rcWork);
    ::SetWindowPos(m_hWnd, nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT nRes) {
    if (!::IsWindow(m_hWnd)) return;
    HINSTANCE inst = CResourceArchive::GetResourceInstance();
    const int cxBig = RoundUpToMultipleOf16(::GetSystemMetrics(SM_CXICON));
    const int cyBig = RoundUpToMultipleOf16(::GetSystemMetrics(SM_CYICON));
    const int cxSmall = RoundUpToMultipleOf16(::GetSystemMetrics(SM_CXSMICON));
    const int cySmall = RoundUpToMultipleOf16(::GetSystemMetrics(SM_CYSMICON));
    // Loaded without LR_SHARED, so these handles belong to the object and have to be freed by it.
    HICON big = static_cast<HICON>(
        ::LoadImageW(inst, MAKEINTRESOURCEW(nRes), IMAGE_ICON, cxBig, cyBig, LR_DEFAULTCOLOR));
    HICON small = static_cast<HICON>(
        ::LoadImageW(inst, MAKEINTRESOURCEW(nRes), IMAGE_ICON, cxSmall, cySmall, LR_DEFAULTCOLOR));
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    // The window keeps using the new icons; the ones they replace are ours to free.
    m_iconBig.Reset(big);
    m_iconSmall.Reset(small);
}

// Runs at WM_NCDESTROY and again from the destructor, so the second call meets icons that are
// already closed.
void CWindowWnd::ReleaseIcons() {
    m_iconBig.Close();
    m_iconSmall.Close();
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageW(m_hWnd, uMsg, wParam, lParam);
}

// Returns whether the message was queued, not the result of handling it as SendMessage does.
LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageW(m_hWnd, uMsg, wParam, lParam);
}
