#pragma once
#include <windows.h>
#include <string>

// The tooltip control of one window: one tool that follows the hovered control, and one
// per native child window (edit fields) that wants a tip of its own.
class CTooltipHost {
public:
    explicit CTooltipHost(HWND owner);
    ~CTooltipHost();
    CTooltipHost(const CTooltipHost&) = delete;
    CTooltipHost& operator=(const CTooltipHost&) = delete;

    // The hovered control changed (or its tip did): `text` empty removes the tip.
    void SetHotTip(const RECT& rc, const std::wstring& text);
    void SetChildTip(HWND child, const std::wstring& text);
    void RemoveChildTip(HWND child);
    HWND GetWindow() const { return m_hWnd; }

private:
    HWND m_owner;
    HWND m_hWnd = nullptr;
    bool m_hotAdded = false;
    std::wstring m_hotText;
};
