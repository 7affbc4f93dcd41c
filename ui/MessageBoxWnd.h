// The two skinned modal boxes through which every message reaches the user. They behave
// alike and differ only in class name, layout and window style.
#pragma once

#include <windows.h>

#include <string>

#include "toolkit/Toolkit.h"

// Shared behaviour of the boxes: one message text and two captioned buttons; the result is
// 1 for "ok", 2 for "cancel" and 0 for a system close. The frame (layout, caption band, system
// menu) is every skinned window's; only buttons act in a box's caption band.
class CSkinnedMessageBox : public CSkinnedWindow {
public:
    CSkinnedMessageBox(const std::wstring& text, const std::wstring& okCaption,
                       const std::wstring& cancelCaption);

    // Creates the window with the given style, runs the modal loop and returns the result.
    UINT ShowModalBox(HWND owner, DWORD style);

    void Notify(TNotifyUI& msg) override;

protected:
    bool IsLayoutUsable() const override;
    bool OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) override;

private:
    void OnFirstLayout();

    std::wstring m_strText;
    std::wstring m_strOkCaption;
    std::wstring m_strCancelCaption;
};

class CMessageBoxErrorWnd : public CSkinnedMessageBox {
public:
    using CSkinnedMessageBox::CSkinnedMessageBox;

protected:
    LPCWSTR GetWindowClassName() const override;
    LPCWSTR GetLayoutFile() const override;
};

class CMessageBoxSuccessWnd : public CSkinnedMessageBox {
public:
    using CSkinnedMessageBox::CSkinnedMessageBox;

protected:
    LPCWSTR GetWindowClassName() const override;
    LPCWSTR GetLayoutFile() const override;
};

// Window styles of the two boxes.
const DWORD kErrorBoxStyle =
    WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW;  // 0x96CF0000
const DWORD kSuccessBoxStyle = WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;        // 0x16000000

// Show a box owned by `owner` and return once it has closed: 1 (ok), 2 (cancel) or 0.
UINT ShowMessageBoxError(HWND owner, const std::wstring& text, const std::wstring& okCaption,
                         const std::wstring& cancelCaption);
UINT ShowMessageBoxSuccess(HWND owner, const std::wstring& text, const std::wstring& okCaption,
                           const std::wstring& cancelCaption);
