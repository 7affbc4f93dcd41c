#pragma once
#include "toolkit/Toolkit.h"
#include <functional>
#include <string>
#include <vector>

// A frameless skinned window built from a layout of the test skin on the installer's windows'
// base: no frame, caption band drag except on buttons, system close gives result 0. "click" on
// "ok"/"cancel" closes with 1/2. Every notification is recorded.
class CTestWindow : public CSkinnedWindow {
public:
    explicit CTestWindow(std::wstring layout, std::wstring className = L"ToolkitTestWindow")
        : CSkinnedWindow(CaptionPress::Buttons), m_layout(std::move(layout)), m_className(std::move(className)) {}

    struct Record {
        std::wstring type;
        std::wstring sender;
        CControlUI* pSender;
        WPARAM wParam;
        LPARAM lParam;
    };

    using CSkinnedWindow::m_pm;
    std::vector<Record> m_records;
    // Enter keys that reached the window itself.
    int m_returnKeys = 0;
    // Centre over the owner at "windowinit", as message boxes do.
    bool m_centerOnInit = false;
    // Runs inside Notify after the notification has been recorded.
    std::function<void(TNotifyUI&)> m_onNotify;

    int Count(const std::wstring& type, const std::wstring& sender = std::wstring()) const;
    // Creates the window (visible popup, owner optional) and waits for "windowinit"; false when
    // its layout could not be built.
    bool CreateAndWait(HWND owner = nullptr, DWORD style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
    // Screen point at the centre of a named control (0,0 when missing).
    POINT CenterOf(const std::wstring& name) const;

    void Notify(TNotifyUI& msg) override;

protected:
    LPCWSTR GetWindowClassName() const override { return m_className.c_str(); }
    LPCWSTR GetLayoutFile() const override { return m_layout.c_str(); }
    bool OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) override;

private:
    std::wstring m_layout;
    std::wstring m_className;
};
