#pragma once
#include <windows.h>
#include <vector>

class CControlUI;

// The controls of one window that are drawn by a native child window of their own (edit
// fields), from their registration until they go. The window makes their native windows after
// its first picture and places them after each layout; the child's messages to the window
// (commands, colours) belong to the control that owns the child.
class CNativeFields {
public:
    // Once per control: a second registration changes nothing.
    void Add(CControlUI* pControl);
    void Remove(const CControlUI* pControl);
    bool Contains(const CControlUI* pControl) const;
    // The control whose native window is `hWnd`, or null.
    CControlUI* Find(HWND hWnd) const;
    void MakeWindows() const;
    void PlaceWindows() const;
    // WM_COMMAND and WM_CTLCOLOR* from a child: handed to its control; true when it took them.
    bool Route(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) const;

private:
    std::vector<CControlUI*> m_fields;
};
