#pragma once
#include <windows.h>
#include <string>
#include <utility>
#include <vector>

// The tooltip control of one window: one tool that follows the hovered control, and one
// per native child window (edit fields) that wants a tip of its own.
// The control is made by Start(), after the window's first picture, which does not need it, or
// by the first hover that wants a tip, whichever comes first. Child tips set before that are
// kept and handed over then.
class CTooltipHost {
public:
    explicit CTooltipHost(HWND owner) : m_owner(owner) {}
    ~CTooltipHost();
    CTooltipHost(const CTooltipHost&) = delete;
    CTooltipHost& operator=(const CTooltipHost&) = delete;

    // The hovered control changed (or its tip did): `text` empty removes the tip.
    void SetHotTip(const RECT& rc, const std::wstring& text);
    void SetChildTip(HWND child, const std::wstring& text);
    void RemoveChildTip(HWND child);
    void Start();
    HWND GetWindow() const { return m_hWnd; }

private:
    void AddChildTool(HWND child, const std::wstring& text);

    HWND m_owner;
    HWND m_hWnd = nullptr;
    bool m_started = false;
    std::vector<std::pair<HWND, std::wstring>> m_childTips;
    bool m_hotAdded = false;
    std::wstring m_hotText;
};
