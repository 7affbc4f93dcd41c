/*
 * Builds and runs the skinned modal boxes: a Show function puts a box on its stack, ShowModalBox
 * creates the window and runs the modal loop, and the value given to Close comes back as the
 * result. OnCreate attaches and checks the layout, then the "windowinit" notification fills in
 * texts and focus. A button click, Esc or a system close ends the loop. Messages not settled here
 * go to the paint manager first and to the base window class last.
 */
#include "ui/MessageBoxWnd.h"

#include <oleacc.h>
#include <windowsx.h>

#include "toolkit/base/WindowGeometry.h"
#include "ui/WindowLayouts.h"
#include "ui/WindowTexts.h"

// The sum of the flags: 0x80000000 popup, 0x10000000 visible, 0x04000000 and 0x02000000 clipping,
// 0x00CF0000 overlapped window. A change to the flags in the header stops the build here.
static_assert(kErrorBoxStyle == 0x96CF0000, "error box style");
static_assert(kSuccessBoxStyle == 0x16000000, "success box style");

CSkinnedMessageBox::CSkinnedMessageBox(const std::wstring& text, const std::wstring& okCaption,
                                       const std::wstring& cancelCaption)
    : m_strText(text), m_strOkCaption(okCaption), m_strCancelCaption(cancelCaption) {}

UINT CSkinnedMessageBox::ShowModalBox(HWND owner, DWORD style) {
    Create(owner, kWindowTitle, style, 0, 0, 0, 0, 0);
    // When OnCreate answers -1 there is no window to run, and the caller gets 0, the same result
    // as for a system close.
    if (!GetHWND()) return 0;
    return ShowModal();
}

UINT CSkinnedMessageBox::GetClassStyle() const { return CS_DBLCLKS; }

LRESULT CSkinnedMessageBox::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_CREATE:
        return OnCreate();
    // Answering WM_NCCALCSIZE with 0 makes the whole window client area, so the caption and frame
    // in the error box's style take no room. Swallowing the double click keeps the caption band
    // from maximising the box.
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
    case WM_NCACTIVATE:
    case WM_NCLBUTTONDBLCLK:
        return 0;
    case WM_NCHITTEST:
        return OnNcHitTest(lParam);
    case WM_KEYDOWN:
        // Esc answers as 取消 does; every other key is the toolkit's (Tab, Space, Enter).
        if (wParam == VK_ESCAPE) {
            Close(IDCANCEL);
            return 0;
        }
        break;
    case WM_SYSCOMMAND: {
        // Windows uses the low four bits of the command itself, so they are masked off first:
        // 0xF063 becomes 0xF060, which is SC_CLOSE.
        const WPARAM command = wParam & 0xFFF0;
        if (command == SC_CLOSE) {
            Close(0);
            return 0;
        }
        // Without this, Alt or F10 would enter the system menu's own keyboard loop.
        if (command == SC_KEYMENU) return 0;
        break;
    }
    default:
        break;
    }
    LRESULT result = 0;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CSkinnedMessageBox::OnCreate() {
    const LONG_PTR style = ::GetWindowLongPtrW(GetHWND(), GWL_STYLE);
    ::SetWindowLongPtrW(GetHWND(), GWL_STYLE, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    m_pm.Init(GetHWND());
    CDialogBuilder builder;
    CControlUI* root = builder.Create(GetLayoutFile(), nullptr, &m_pm);
    // No box rather than an invisible one that keeps its owner disabled.
    if (!m_pm.AttachDialog(root) || !HasMessageBoxControls(m_pm)) return -1;
    // Notify, and through it OnFirstLayout, is reached by this registration, which is made only
    // once the layout has proved usable.
    m_pm.AddNotifier(this);
    return 0;
}

LRESULT CSkinnedMessageBox::OnNcHitTest(LPARAM lParam) {
    // Only buttons are exempt in a box: an option in its caption band would drag it.
    return m_pm.CaptionHitTest(lParam, {L"Button"});
}

void CSkinnedMessageBox::Notify(TNotifyUI& msg) {
    if (msg.sType == L"windowinit") {
        OnFirstLayout();
    } else if (msg.sType == L"click" && msg.pSender) {
        const std::wstring& name = msg.pSender->GetName();
        if (name == L"cancel")
            Close(IDCANCEL);
        else if (name == L"ok")
            Close(IDOK);
    }
}

void CSkinnedMessageBox::OnFirstLayout() {
    CenterWindow();
    if (CControlUI* content = m_pm.FindControl(L"content")) {
        content->SetText(m_strText);
        content->SetToolTip(m_strText);
    }
    if (CControlUI* ok = m_pm.FindControl(L"ok")) ok->SetText(m_strOkCaption);
    CControlUI* cancel = m_pm.FindControl(L"cancel");
    if (cancel) cancel->SetText(m_strCancelCaption);
    // A reader announces the box as an alert that says its message.
    m_pm.SetAccessibleWindow(ROLE_SYSTEM_ALERT, m_strText);
    // The focus starts on the button that changes nothing: an Enter pressed by accident never
    // confirms a question such as the exit question.
    if (cancel) m_pm.SetFocus(cancel);
    // Raised last, so that a reader that queries the box on this event finds the role and the
    // message already set.
    m_pm.NotifyAccessibleEvent(EVENT_SYSTEM_ALERT, nullptr);
}

LPCWSTR CMessageBoxErrorWnd::GetWindowClassName() const { return L"CMessageBoxErrorWnd"; }

LPCWSTR CMessageBoxErrorWnd::GetLayoutFile() const { return kErrorBoxLayout; }

LPCWSTR CMessageBoxSuccessWnd::GetWindowClassName() const { return L"CMessageBoxSuccessWnd"; }

LPCWSTR CMessageBoxSuccessWnd::GetLayoutFile() const { return kSuccessBoxLayout; }

UINT ShowMessageBoxError(HWND owner, const std::wstring& text, const std::wstring& okCaption,
                         const std::wstring& cancelCaption) {
    CMessageBoxErrorWnd box(text, okCaption, cancelCaption);
    return box.ShowModalBox(owner, kErrorBoxStyle);
}

UINT ShowMessageBoxSuccess(HWND owner, const std::wstring& text, const std::wstring& okCaption,
                           const std::wstring& cancelCaption) {
    CMessageBoxSuccessWnd box(text, okCaption, cancelCaption);
    return box.ShowModalBox(owner, kSuccessBoxStyle);
}
