#pragma once
#include <windows.h>
#include <string>

class CControlUI;

// One notification from a control to the window that hosts it ("click", "timer",
// "windowinit", "textchanged", "tabselect", "selectchanged", "itemselect", "setfocus",
// "killfocus"). Types are compared exactly and case-sensitively.
struct TNotifyUI {
    std::wstring sType;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse = {0, 0};
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class INotifyUI {
public:
    virtual void Notify(TNotifyUI& msg) = 0;

protected:
    ~INotifyUI() = default;
};
