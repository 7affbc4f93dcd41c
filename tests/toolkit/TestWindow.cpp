/*
 * Runs a frameless window whose controls are drawn and driven by the paint manager, and records
 * every notification for the tests to read. WM_CREATE builds the control tree and registers the
 * window as a notifier. After that HandleMessage answers the frame, hit-test, Enter and close
 * messages itself, offers the rest to m_pm and falls back to the base class.
 */
#include "TestWindow.h"
#include "MessagePump.h"
#include <windowsx.h>

int CTestWindow::Count(const std::wstring& type, const std::wstring& sender) const {
    int n = 0;
    for (const Record& r : m_records)
        if (r.type == type && (sender.empty() || r.sender == sender)) ++n;
    return n;
}

bool CTestWindow::CreateAndWait(HWND owner, DWORD style) {
    // Created with no size of its own; the layout supplies it.
    if (!Create(owner, L"toolkit test", style, 0, 0, 0, 0, 0)) return false;
    return PumpUntil([this] { return Count(L"windowinit") > 0; }, 5000);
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
    // The name is copied beside the pointer, so Count never touches a control that may be gone by
    // then.
    m_records.push_back({msg.sType, msg.pSender ? msg.pSender->GetName() : std::wstring(), msg.pSender,
                         msg.wParam, msg.lParam});
    if (msg.sType == L"windowinit" && m_centerOnInit) CenterWindow();
    if (msg.sType == L"click" && msg.pSender) {
        if (msg.pSender->GetName() == L"ok")
            Close(IDOK);
        else if (msg.pSender->GetName() == L"cancel")
            Close(IDCANCEL);
    }
    if (m_onNotify) m_onNotify(msg);
}

LRESULT CTestWindow::OnNcHitTest(LPARAM lParam) {
    // The signed macros matter left of or above the primary monitor: LOWORD would turn -5 into
    // 65531.
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ::ScreenToClient(m_hWnd, &pt);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    if (IsInCaptionBand(client, m_pm.GetCaptionRect(), pt)) {
        CControlUI* c = m_pm.FindControl(pt);
        if (c && wcscmp(c->GetClass(), L"Button") != 0) return HTCAPTION;
    }
    return HTCLIENT;
}

LRESULT CTestWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_CREATE: {
        m_pm.Init(m_hWnd);
        CDialogBuilder builder;
        CControlUI* root = builder.Create(m_layout, nullptr, &m_pm);
        m_built = m_pm.AttachDialog(root);
        m_pm.AddNotifier(this);
        return 0;
    }
    // Answering WM_NCCALCSIZE with 0 leaves the whole window as client area, so there is no frame
    // to paint.
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
        return 0;
    // A nonzero answer lets the activation change go ahead without the default caption drawing.
    case WM_NCACTIVATE:
        return 1;
    case WM_NCHITTEST:
        return OnNcHitTest(lParam);
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            ++m_returnKeys;
            return 0;
        }
        break;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of the command for itself, so they are masked off
        // before comparing.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            Close(0);
            return 0;
        }
        break;
    default:
        break;
    }
    LRESULT lRes = 0;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}
