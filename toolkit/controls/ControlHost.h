#pragma once
#include <windows.h>
#include <string>
#include "toolkit/base/DpiScale.h"
#include "toolkit/controls/NotifyTypes.h"

class CControlUI;
struct TImageInfo;

// What a control sees of the window that hosts it. The controls know the window only through
// this, so that the window's manager can know the controls only through their base class; the
// manager's own parts (its keyboard focus, its input routing) see the window through it too.
// The window and its DPI, read on every paint, are held here as plain state, so that reading
// them costs no call; the rest is virtual. Everything runs on the window's thread.
class CControlHost {
public:
    HWND GetPaintWindow() const { return m_hWndPaint; }
    virtual CControlUI* GetRoot() const = 0;

    // Drawing and layout. Lengths are written for 96 DPI and scaled to the window's DPI.
    virtual void Invalidate(const RECT& rc) = 0;
    // The whole tree is laid out again before the next paint, and the window repainted.
    virtual void NeedUpdate() = 0;
    // Lays the tree out now when it needs it, for positions read outside a paint.
    virtual void UpdateLayout() = 0;
    UINT GetDpi() const { return m_nDpi; }
    int Scale(int value) const { return ScaleByDpi(value, m_nDpi); }
    RECT Scale(const RECT& rc) const { return ScaleByDpi(rc, m_nDpi); }
    virtual HFONT GetFont(int id) const = 0;
    virtual const TImageInfo* GetScaledImage(const std::wstring& path) = 0;
    virtual const TImageInfo* GetShrunkImage(const std::wstring& path, int width, int height) = 0;

    // Notifications to the window's receivers, synchronously.
    virtual void SendNotify(CControlUI* pSender, const std::wstring& type, WPARAM wParam = 0,
                            LPARAM lParam = 0) = 0;

    // Focus and the mouse.
    virtual CControlUI* GetFocus() const = 0;
    virtual void SetFocus(CControlUI* pControl) = 0;
    // The control under the mouse, or null.
    virtual CControlUI* GetHot() const = 0;
    // A tab layout has shown `page`: the focus goes to the page's first control.
    virtual void OnPageShown(CControlUI* page) = 0;

    // Tooltips: the hot control's changed; a native child window shows `text`.
    virtual void UpdateToolTip() = 0;
    virtual void SetNativeToolTip(HWND hWndChild, const std::wstring& text) = 0;

    // A control drawn by a native child window of its own (CControlUI::GetNativeWindow): from
    // registration until unregistration the host makes that window after its first picture,
    // places it after each layout and hands the control the window's messages about it.
    virtual void RegisterNativeField(CControlUI* pControl) = 0;
    virtual void UnregisterNativeField(CControlUI* pControl) = 0;

    // The screen readers' event about a control (`pControl` null: the window itself).
    virtual void NotifyAccessibleEvent(DWORD event, const CControlUI* pControl) = 0;
    // The control is going away: the host forgets it (focus, hot, pressed, timers).
    virtual void ReapControl(CControlUI* pControl) = 0;

protected:
    ~CControlHost() = default;

    HWND m_hWndPaint = nullptr;
    UINT m_nDpi = 96;
};
