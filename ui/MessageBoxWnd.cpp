#include "ui/MessageBoxWnd.h"

#include <oleacc.h>

#include "ui/WindowLayouts.h"
#include "ui/WindowTexts.h"

// The sum of the flags: 0x80000000 popup, 0x10000000 visible, 0x04000000 and 0x02000000 clipping,
// 0x00CF0000 overlapped window. A change to the flags in the header stops the build here.
static_assert(kErrorBoxStyle == 0x96CF0000, "error box style");
static_assert(kSuccessBoxStyle == 0x16000000, "success box style");

CSkinnedMessageBox::CSkinnedMessageBox(const std::wstring& text, const std::wstring& okCaption,
                                       const std::wstring& cancelCaption)
    : CSkinnedWindow(CaptionPress::Buttons), m_strText(text), m_strOkCaption(okCaption),
      m_strCancelCaption(cancelCaption) {}

UINT CSkinnedMessageBox::ShowModalBox(HWND owner, DWORD style) {
    Create(owner, kWindowTitle, style, 0, 0, 0, 0, 0);
    // When OnCreate answers -1 there is no window to run, and the caller gets 0, the same result
    // as for a system close.
    if (!GetHWND()) return 0;
    return ShowModal();
}

bool CSkinnedMessageBox::IsLayoutUsable() const { return HasMessageBoxControls(m_pm); }

bool CSkinnedMessageBox::OnMessage(UINT uMsg, WPARAM wParam, LPARAM, LRESULT& lRes) {
    lRes = 0;
    switch (uMsg) {
    case WM_NCACTIVATE:
        // Answered 0, unlike the main window's TRUE.
        return true;
    case WM_NCLBUTTONDBLCLK:
        // A double click never maximises or restores a box.
        return true;
    case WM_KEYDOWN:
        // Esc answers as 取消 does; every other key is the toolkit's (Tab, Space, Enter).
        if (wParam != VK_ESCAPE) return false;
        Close(IDCANCEL);
        return true;
    default:
        return false;
    }
}

void CSkinnedMessageBox::Notify(TNotifyUI& msg) {
    if (msg.sType == kNotifyWindowInit) {
        OnFirstLayout();
    } else if (msg.sType == kNotifyClick && msg.pSender) {
        for (const TBoxControlRow& row : kMessageBoxControls)
            if (row.nClickResult != 0 && msg.pSender->GetName() == row.control.name) Close(row.nClickResult);
    }
}

void CSkinnedMessageBox::OnFirstLayout() {
    CenterWindow();
    if (CControlUI* content = m_pm.FindControl(NameOf(BoxControl::Content))) {
        content->SetText(m_strText);
        content->SetToolTip(m_strText);
    }
    if (CControlUI* ok = m_pm.FindControl(NameOf(BoxControl::Ok))) ok->SetText(m_strOkCaption);
    CControlUI* cancel = m_pm.FindControl(NameOf(BoxControl::Cancel));
    if (cancel) cancel->SetText(m_strCancelCaption);
    // A reader announces the box as an alert that says its message.
    m_pm.SetAccessibleWindow(ROLE_SYSTEM_ALERT, m_strText);
    // The focus starts on the button that changes nothing: an Enter pressed by accident never
    // confirms a question such as the exit question.
    if (cancel) m_pm.SetFocus(cancel);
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
