/*
 * Routes each message of a frameless window through the derived class first, then the frame rules
 * here, then the paint manager, and last the base window. Creation strips the unwanted styles,
 * binds the paint manager to the window and builds the layout, in that order. Hit testing relies
 * on that layout to tell the parts of the caption band that drag from the parts that take clicks.
 */
#include "SkinnedWindow.h"

#include <cwchar>

#include "toolkit/base/WindowGeometry.h"
#include "toolkit/layout/DialogBuilder.h"

namespace {

// The classes that act on a press inside the caption band, each with the windows that let it.
// A clickable control missing here would drag the window instead of acting.
struct TCaptionClickable {
    LPCWSTR pstrClass;
    CaptionPress needs;
};
const TCaptionClickable kCaptionClickable[] = {
    {L"Button", CaptionPress::Buttons},
    {L"Option", CaptionPress::AllClickable},
    {L"Combo", CaptionPress::AllClickable},
};

// Class names must match exactly, so a derived control that reports another name drags the window.
// An Option gives false under CaptionPress::Buttons and true under AllClickable.
bool ActsInCaption(const CControlUI& control, CaptionPress caption) {
    for (const TCaptionClickable& c : kCaptionClickable)
        if (wcscmp(control.GetClass(), c.pstrClass) == 0)
            return c.needs == CaptionPress::Buttons || caption == CaptionPress::AllClickable;
    return false;
}

}  // namespace

bool CSkinnedWindow::CanBuildLayout(LPCWSTR layout, bool (*usable)(const CPaintManagerUI&)) {
    CPaintManagerUI pm;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(layout, nullptr, &pm);
    return pm.AttachDialog(root) && usable(pm);
}

bool CSkinnedWindow::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

UINT CSkinnedWindow::GetClassStyle() const { return CS_DBLCLKS; }

LRESULT CSkinnedWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (OnMessage(uMsg, wParam, lParam, result)) return result;
    switch (uMsg) {
    case WM_CREATE:
        return OnCreate();
    // Returning 0 without calling the default handler leaves the whole window rectangle as client
    // area and paints no border.
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
        return 0;
    // TRUE lets the activation change go ahead; the default handler would draw a standard title
    // bar here.
    case WM_NCACTIVATE:
        return TRUE;
    case WM_NCHITTEST:
        return OnNcHitTest(lParam);
    case WM_SYSCOMMAND: {
        // The system uses the low four bits of wParam itself, so they must be masked off before
        // comparing.
        const WPARAM command = wParam & 0xFFF0;
        if (command == SC_CLOSE) {
            OnSystemClose();
            return 0;
        }
        if (command == SC_KEYMENU) return 0;
        break;
    }
    default:
        break;
    }
    if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CSkinnedWindow::OnCreate() {
    LONG_PTR style = ::GetWindowLongPtrW(GetHWND(), GWL_STYLE);
    style &= ~static_cast<LONG_PTR>(GetDroppedStyle());
    style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    ::SetWindowLongPtrW(GetHWND(), GWL_STYLE, style);
    m_pm.Init(GetHWND());
    CDialogBuilder builder;
    CControlUI* root = builder.Create(GetLayoutFile(), nullptr, &m_pm);
    // A window without its controls could be neither used nor closed; a box without them
    // would keep its owner disabled: no window at all.
    if (!m_pm.AttachDialog(root) || !IsLayoutUsable()) return -1;
    m_pm.AddNotifier(this);
    return 0;
}

LRESULT CSkinnedWindow::OnNcHitTest(LPARAM lParam) const {
    // Screen coordinates are signed: on a monitor left of the primary one, 0xFFF6 must read as
    // -10, not 65526.
    POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ::ScreenToClient(GetHWND(), &pt);
    RECT client = {};
    ::GetClientRect(GetHWND(), &client);
    if (!IsInCaptionBand(client, m_pm.GetCaptionRect(), pt)) return HTCLIENT;
    const CControlUI* control = m_pm.FindControl(pt);
    if (!control || ActsInCaption(*control, m_caption)) return HTCLIENT;
    return HTCAPTION;
}
