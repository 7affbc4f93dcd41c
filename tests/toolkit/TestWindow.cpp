/*
 * Keeps a record of the notifications a skinned window receives, so that tests can count them and
 * wait for them. Notify stores a message before it acts on it, so the test's hook and a waiting
 * Count already see it.
 */
#include "TestWindow.h"
#include "MessagePump.h"

int CTestWindow::Count(const std::wstring& type, const std::wstring& sender) const {
    int n = 0;
    for (const Record& r : m_records)
        if (r.type == type && (sender.empty() || r.sender == sender)) ++n;
    return n;
}

bool CTestWindow::CreateAndWait(HWND owner, DWORD style) {
    // The zero position and size are passed on as they are; success means that the window exists
    // and that its windowinit record arrived within the 5000 wait.
    if (!Create(owner, L"toolkit test", style, 0, 0, 0, 0, 0)) return false;
    return PumpUntil([this] { return Count(kNotifyWindowInit) > 0; }, 5000);
}

POINT CTestWindow::CenterOf(const std::wstring& name) const {
    CControlUI* c = m_pm.FindControl(name);
    if (!c) return {0, 0};
    const RECT& rc = c->GetPos();
    POINT pt = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    ::ClientToScreen(m_hWnd, &pt);
    return pt;
}

void CTestWindow::Notify(TNotifyUI& msg) {
    m_records.push_back({msg.sType, msg.pSender ? msg.pSender->GetName() : std::wstring(), msg.pSender,
                         msg.wParam, msg.lParam});
    if (msg.sType == kNotifyWindowInit && m_centerOnInit) CenterWindow();
    if (msg.sType == kNotifyClick && msg.pSender) {
        if (msg.pSender->GetName() == L"ok")
            Close(IDOK);
        else if (msg.pSender->GetName() == L"cancel")
            Close(IDCANCEL);
    }
    // Runs after the ok and cancel handling, so for those clicks Close has already been called.
    if (m_onNotify) m_onNotify(msg);
}

bool CTestWindow::OnMessage(UINT uMsg, WPARAM wParam, LPARAM, LRESULT& lRes) {
    if (uMsg == WM_KEYDOWN && wParam == VK_RETURN) {
        ++m_returnKeys;
        lRes = 0;
        return true;
    }
    return false;
}
