#include "PaintManagerUI.h"
#include "toolkit/base/WindowGeometry.h"
#include "toolkit/base/DpiScale.h"
#include "FontTable.h"
#include "toolkit/base/HighContrast.h"
#include "toolkit/images/ImageCache.h"
#include "toolkit/images/PaintBuffer.h"
#include "toolkit/images/RenderUI.h"
#include "toolkit/base/ResourceArchive.h"
#include "ControlLocator.h"
#include "TimerTable.h"
#include "TooltipHost.h"
#include <windowsx.h>
#include <algorithm>

std::vector<CPaintManagerUI*>& CPaintManagerUI::Instances() {
    static std::vector<CPaintManagerUI*> managers;
    return managers;
}

CPaintManagerUI::CPaintManagerUI()
    : m_fonts(new CFontTable),
      m_images(new CImageCache),
      m_timers(new CTimerTable),
      m_buffer(new CPaintBuffer) {}

CPaintManagerUI::~CPaintManagerUI() {
    DisconnectAccessible();
    RemoveAllTimers();
    // The controls tell the manager when they go: it must still be whole then.
    m_pRoot.reset();
    m_tooltip.reset();
    auto& list = Instances();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void CPaintManagerUI::SetInstance(HINSTANCE hInst) { CResourceArchive::SetInstance(hInst); }

HINSTANCE CPaintManagerUI::GetInstance() { return CResourceArchive::GetInstance(); }

bool CPaintManagerUI::SetResourceZip(const void* data, unsigned int size, const char* password) {
    return CResourceArchive::SetResourceZip(data, size, password);
}

void CPaintManagerUI::Init(HWND hWnd, LPCWSTR pstrName) {
    m_hWndPaint = hWnd;
    m_sName = pstrName ? pstrName : L"";
    m_tooltip.reset(new CTooltipHost(hWnd));
    // A box is drawn at its owner's DPI, which a move to another monitor may have changed
    // before the system's own figure for the new window says so.
    m_nDpi = 0;
    if (HWND owner = hWnd ? ::GetWindow(hWnd, GW_OWNER) : nullptr)
        for (CPaintManagerUI* pm : Instances())
            if (pm->m_hWndPaint == owner) m_nDpi = pm->m_nDpi;
    if (m_nDpi == 0) m_nDpi = GetWindowDpi(hWnd);
    m_fonts->SetDpi(m_nDpi);
    auto& list = Instances();
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

bool CPaintManagerUI::AttachDialog(CControlUI* pRoot) {
    if (!pRoot) return false;
    m_focus.Forget(nullptr);
    m_input.Forget(nullptr);
    RemoveAllTimers();
    m_pRoot.reset(pRoot);
    pRoot->SetManager(this, nullptr);
    NeedUpdate();
    return true;
}

bool CPaintManagerUI::AddNotifier(INotifyUI* pNotifier) {
    if (!pNotifier || std::find(m_notifiers.begin(), m_notifiers.end(), pNotifier) != m_notifiers.end())
        return false;
    m_notifiers.push_back(pNotifier);
    return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* pNotifier) {
    auto it = std::find(m_notifiers.begin(), m_notifiers.end(), pNotifier);
    if (it == m_notifiers.end()) return false;
    m_notifiers.erase(it);
    return true;
}

void CPaintManagerUI::SendNotify(CControlUI* pSender, const std::wstring& type, WPARAM wParam,
                                 LPARAM lParam) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = pSender;
    msg.dwTimestamp = ::GetTickCount();
    ::GetCursorPos(&msg.ptMouse);
    if (m_hWndPaint) ::ScreenToClient(m_hWndPaint, &msg.ptMouse);
    msg.wParam = wParam;
    msg.lParam = lParam;
    // A receiver may add or remove receivers while it handles the notification.
    const std::vector<INotifyUI*> receivers = m_notifiers;
    for (INotifyUI* r : receivers) {
        if (std::find(m_notifiers.begin(), m_notifiers.end(), r) != m_notifiers.end()) r->Notify(msg);
    }
}

CControlUI* CPaintManagerUI::FindControl(const std::wstring& name) const {
    return m_pRoot ? m_pRoot->FindControlByName(name) : nullptr;
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
    return m_pRoot ? m_pRoot->FindControlAt(pt) : nullptr;
}

void CPaintManagerUI::OnPageShown(CControlUI* page) {
    // The new page's controls get their places before the first of them is chosen.
    NeedUpdate();
    UpdateLayout();
    // Readers hear the page by its name first, then the control that takes the focus in it.
    NotifyAccessibleEvent(EVENT_OBJECT_SHOW, page);
    m_focus.ShowPage(page);
}

bool CPaintManagerUI::SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse) {
    if (!pControl || !m_hWndPaint) return false;
    const UINT_PTR windowId = m_timers->Add(pControl, nTimerID);
    if (::SetTimer(m_hWndPaint, windowId, uElapse, nullptr) == 0) {
        m_timers->Remove(windowId);
        return false;
    }
    return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* pControl, UINT nTimerID) {
    const UINT_PTR windowId = m_timers->Find(pControl, nTimerID);
    if (!windowId) return false;
    if (m_hWndPaint) ::KillTimer(m_hWndPaint, windowId);
    m_timers->Remove(windowId);
    return true;
}

void CPaintManagerUI::KillTimer(CControlUI* pControl) {
    if (!pControl) return;
    for (UINT_PTR windowId : m_timers->IdsOf(pControl)) {
        if (m_hWndPaint) ::KillTimer(m_hWndPaint, windowId);
        m_timers->Remove(windowId);
    }
}

void CPaintManagerUI::RemoveAllTimers() {
    for (UINT_PTR windowId : m_timers->IdsOf(nullptr)) {
        if (m_hWndPaint && ::IsWindow(m_hWndPaint)) ::KillTimer(m_hWndPaint, windowId);
        m_timers->Remove(windowId);
    }
}

bool CPaintManagerUI::OnTimer(UINT_PTR id) {
    CControlUI* control = nullptr;
    UINT timerId = 0;
    if (!m_timers->Lookup(id, control, timerId)) return false;
    SendNotify(control, kNotifyTimer, timerId);
    return true;
}

void CPaintManagerUI::SetInitSize(int cx, int cy) {
    m_szInit = {cx, cy};
    const SIZE size = GetInitSize();
    if (m_hWndPaint && cx > 0 && cy > 0)
        ::SetWindowPos(m_hWndPaint, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

SIZE CPaintManagerUI::GetInitSize() const { return ScaleByDpi(m_szInit, m_nDpi); }

RECT CPaintManagerUI::GetCaptionRect() const { return ScaleByDpi(m_rcCaption, m_nDpi); }

SIZE CPaintManagerUI::GetRoundCorner() const { return ScaleByDpi(m_szRoundCorner, m_nDpi); }

void CPaintManagerUI::SetDpi(UINT dpi) {
    if (dpi == 0 || dpi == m_nDpi) return;
    m_nDpi = dpi;
    m_fonts->SetDpi(dpi);
    m_images->Clear();
    // The fields must not keep drawing with the fonts just freed.
    m_fields.PlaceWindows();
    NeedUpdate();
}

void CPaintManagerUI::OnDpiChanged(UINT dpi, const RECT* suggested) {
    const bool changed = dpi != 0 && dpi != m_nDpi;
    SetDpi(dpi);
    if (!m_hWndPaint) return;
    if (suggested)
        ::SetWindowPos(m_hWndPaint, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (!changed) return;
    // An open box goes along: its layout's size at the new DPI, centred on this window again.
    RECT owner;
    ::GetWindowRect(m_hWndPaint, &owner);
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    ::GetMonitorInfoW(::MonitorFromWindow(m_hWndPaint, MONITOR_DEFAULTTONEAREST), &mi);
    for (CPaintManagerUI* pm : Instances()) {
        if (pm == this || !pm->m_hWndPaint || ::GetWindow(pm->m_hWndPaint, GW_OWNER) != m_hWndPaint) continue;
        pm->SetDpi(dpi);
        const SIZE size = pm->GetInitSize();
        if (size.cx <= 0 || size.cy <= 0) continue;
        const POINT at = ComputeCenteredOrigin(owner, {0, 0, size.cx, size.cy}, mi.rcWork);
        ::SetWindowPos(pm->m_hWndPaint, nullptr, at.x, at.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

int CPaintManagerUI::AddFont(int id, const std::wstring& face, int size, bool bold, bool underline,
                             bool italic, bool isDefault) {
    if (id < 0) id = m_fonts->NextFreeId();
    return m_fonts->Add(id, face, size, bold, underline, italic, isDefault);
}

HFONT CPaintManagerUI::GetFont(int id) const { return m_fonts->Get(id); }

const TImageInfo* CPaintManagerUI::GetImage(const std::wstring& path) { return m_images->Get(path); }

const TImageInfo* CPaintManagerUI::GetScaledImage(const std::wstring& path) { return m_images->Get(path, m_nDpi); }

const TImageInfo* CPaintManagerUI::GetShrunkImage(const std::wstring& path, int width, int height) {
    return m_images->GetShrunk(path, m_nDpi, width, height);
}

void CPaintManagerUI::NeedUpdate() {
    m_bNeedUpdate = true;
    Invalidate();
}

void CPaintManagerUI::Invalidate() {
    if (m_hWndPaint) ::InvalidateRect(m_hWndPaint, nullptr, FALSE);
}

void CPaintManagerUI::Invalidate(const RECT& rc) {
    if (m_hWndPaint && rc.right > rc.left && rc.bottom > rc.top) ::InvalidateRect(m_hWndPaint, &rc, FALSE);
}

void CPaintManagerUI::UpdateLayout() {
    if (m_bNeedUpdate) DoLayout();
}

void CPaintManagerUI::DoLayout() {
    m_bNeedUpdate = false;
    if (!m_hWndPaint || !m_pRoot) return;
    RECT client;
    ::GetClientRect(m_hWndPaint, &client);
    if (client.right <= client.left || client.bottom <= client.top) {
        m_bNeedUpdate = true;
        return;
    }
    m_pRoot->SetPos(client);
    m_fields.PlaceWindows();
    m_bFirstLayout = true;
}

void CPaintManagerUI::PaintTo(HDC hDC, const RECT& rcPaint) {
    const int saved = ::SaveDC(hDC);
    ::IntersectClipRect(hDC, rcPaint.left, rcPaint.top, rcPaint.right, rcPaint.bottom);
    FillColor(hDC, rcPaint, SkinOrSystemColor(0xFFFFFFFF, COLOR_WINDOW));
    if (m_pRoot) m_pRoot->DoPaint(hDC, rcPaint);
    if (IsHighContrastOn() && m_hWndPaint) {
        // The windows have no frame of the system's: on a desktop of the window colour, and a
        // box over its owner, only this edge shows where a window ends.
        RECT client;
        ::GetClientRect(m_hWndPaint, &client);
        DrawBorder(hDC, client, SystemColorArgb(COLOR_WINDOWTEXT), Scale(1));
    }
    m_focus.PaintMark(hDC);
    ::RestoreDC(hDC, saved);
}

void CPaintManagerUI::OnPaint() {
    const HWND hWnd = m_hWndPaint;
    UpdateLayout();
    if (m_bFirstLayout && !m_bInitSent) {
        // Receivers of "windowinit" move the window (boxes centre themselves), fill in texts
        // and may run a nested modal loop: none of that belongs inside a paint. The
        // notification goes out from a posted message of its own and the first picture is
        // painted after it.
        ::ValidateRect(hWnd, nullptr);
        if (!m_bInitPosted) m_bInitPosted = ::PostMessageW(hWnd, WindowInitMessage(), 0, 0) != FALSE;
        return;
    }
    PAINTSTRUCT ps;
    HDC screen = ::BeginPaint(hWnd, &ps);
    if (!screen) return;
    RECT client;
    ::GetClientRect(hWnd, &client);
    HDC mem = m_buffer->Prepare(screen, client.right, client.bottom);
    if (mem) {
        PaintTo(mem, ps.rcPaint);
        ::BitBlt(screen, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                 ps.rcPaint.bottom - ps.rcPaint.top, mem, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
    } else {
        PaintTo(screen, ps.rcPaint);
    }
    ::EndPaint(hWnd, &ps);
    // The native fields and the tooltip control are made once the first picture is out
    // (TooltipHost.h); the fields' stand-ins look the same meanwhile.
    if (!m_bFirstPictureOut)
        m_bFirstPictureOut = ::PostMessageW(hWnd, WindowInitMessage(), kAfterFirstPicture, 0) != FALSE;
}

void CPaintManagerUI::OnSystemColorsChanged() {
    // High contrast turned on or off, or a scheme's colours changed: the whole window and its
    // native fields paint again by the new answer.
    RefreshHighContrast();
    ::RedrawWindow(m_hWndPaint, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void CPaintManagerUI::OnFirstPictureOut() {
    m_fields.MakeWindows();
    m_focus.ReturnToNativeField();
    if (m_tooltip) m_tooltip->Start();
}

UINT CPaintManagerUI::WindowInitMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"SkinToolkit.WindowInit");
    return message;
}

void CPaintManagerUI::OnWindowInit() {
    if (m_bInitSent || !m_pRoot) return;
    m_bInitSent = true;
    const HWND hWnd = m_hWndPaint;
    // A receiver may hold the window in a nested modal loop (a message box at start): the
    // window must be able to paint itself behind the box meanwhile.
    ::InvalidateRect(hWnd, nullptr, FALSE);
    SendNotify(m_pRoot.get(), kNotifyWindowInit);
    if (::IsWindow(hWnd)) NeedUpdate();
}

void CPaintManagerUI::ReapControl(CControlUI* pControl) {
    m_focus.Forget(pControl);
    if (m_input.Forget(pControl) && m_tooltip) m_tooltip->SetHotTip({0, 0, 0, 0}, std::wstring());
    KillTimer(pControl);
}

void CPaintManagerUI::RegisterNativeField(CControlUI* pControl) {
    m_fields.Add(pControl);
    // A field added after the first picture gets its native window at once.
    if (m_bFirstPictureOut) pControl->CreateNativeWindow();
}

void CPaintManagerUI::UnregisterNativeField(CControlUI* pControl) {
    if (m_tooltip) m_tooltip->RemoveChildTip(pControl->GetNativeWindow());
    m_fields.Remove(pControl);
}

void CPaintManagerUI::UpdateToolTip() {
    if (!m_tooltip) return;
    const CControlUI* hot = m_input.GetHot();
    if (hot && !hot->GetToolTip().empty())
        m_tooltip->SetHotTip(hot->GetPos(), hot->GetToolTip());
    else
        m_tooltip->SetHotTip({0, 0, 0, 0}, std::wstring());
}

void CPaintManagerUI::SetNativeToolTip(HWND hWndChild, const std::wstring& text) {
    if (m_tooltip) m_tooltip->SetChildTip(hWndChild, text);
}

void CPaintManagerUI::OnDestroy() {
    DisconnectAccessible();
    RemoveAllTimers();
    m_input.Forget(nullptr);
    m_tooltip.reset();
}

LRESULT CPaintManagerUI::AnswerLocator(WPARAM atom, LPARAM query) const {
    wchar_t name[256] = {};
    if (::GlobalGetAtomNameW(static_cast<ATOM>(atom), name, 256) == 0) return 0;
    CControlUI* c = FindControl(std::wstring(name));
    if (!c) return 0;
    RECT rc = c->GetPos();
    POINT tl = {rc.left, rc.top}, br = {rc.right, rc.bottom};
    ::ClientToScreen(m_hWndPaint, &tl);
    ::ClientToScreen(m_hWndPaint, &br);
    switch (query) {
    case CONTROL_QUERY_TOP_LEFT:
        return MAKELRESULT(static_cast<WORD>(tl.x), static_cast<WORD>(tl.y));
    case CONTROL_QUERY_BOTTOM_RIGHT:
        return MAKELRESULT(static_cast<WORD>(br.x), static_cast<WORD>(br.y));
    case CONTROL_QUERY_TEXT: {
        // The asker owns the atom and deletes it; a text an atom cannot hold gives 0.
        const std::wstring text = c->GetText();
        return text.empty() || text.size() > 255 ? 0 : static_cast<LRESULT>(::GlobalAddAtomW(text.c_str()));
    }
    default: {
        LRESULT state = CONTROL_STATE_EXISTS;
        if (c->IsVisibleInTree()) state |= CONTROL_STATE_VISIBLE;
        if (c->IsEnabled()) state |= CONTROL_STATE_ENABLED;
        if (c->IsSelected()) state |= CONTROL_STATE_SELECTED;
        if (m_focus.Get() == c) state |= CONTROL_STATE_FOCUSED;
        return state;
    }
    }
}

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    lRes = 0;
    if (!m_hWndPaint) return false;
    // The toolkit's own registered messages (0 when registering one failed).
    if (uMsg >= 0xC000) {
        if (uMsg == GetControlLocatorMessage()) {
            lRes = AnswerLocator(wParam, lParam);
            return true;
        }
        if (uMsg == AccessibleActionMessage()) {
            OnAccessibleAction(static_cast<LONG>(wParam));
            return true;
        }
        if (uMsg == WindowInitMessage()) {
            if (wParam == kAfterFirstPicture)
                OnFirstPictureOut();
            else
                OnWindowInit();
            return true;
        }
    }
    if (m_input.Route(uMsg, wParam, lParam, lRes)) return true;
    switch (uMsg) {
    case WM_GETOBJECT:
        lRes = AnswerGetObject(wParam, lParam);
        return lRes != 0;
    case WM_ERASEBKGND:
        lRes = 1;
        return true;
    case WM_PAINT:
        OnPaint();
        return true;
    case WM_PRINTCLIENT: {
        UpdateLayout();
        RECT client;
        ::GetClientRect(m_hWndPaint, &client);
        PaintTo(reinterpret_cast<HDC>(wParam), client);
        return true;
    }
    case WM_SIZE:
        NeedUpdate();
        return false;
    case WM_SETTINGCHANGE:
    case WM_SYSCOLORCHANGE:
        OnSystemColorsChanged();
        return false;
    case WM_DPICHANGED:
        OnDpiChanged(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return true;
    case WM_TIMER:
        return OnTimer(wParam);
    case WM_COMMAND:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
        return m_fields.Route(uMsg, wParam, lParam, lRes);
    case WM_ACTIVATE:
        m_focus.OnActivate();
        return false;
    case WM_SETFOCUS:
        m_focus.ReturnToNativeField();
        return false;
    case WM_CLOSE:
        m_focus.HandToOwner();
        return false;
    case WM_DESTROY:
        OnDestroy();
        return false;
    default:
        return false;
    }
}

bool CPaintManagerUI::TranslateMessage(const MSG* pMsg) {
    if (!pMsg || pMsg->message != WM_KEYDOWN) return false;
    // Enter, Escape and Tab typed into a native field belong to its window, which decides
    // what they do (a single-line field has no use for them).
    if (pMsg->wParam != VK_RETURN && pMsg->wParam != VK_ESCAPE && pMsg->wParam != VK_TAB) return false;
    HWND parent = ::GetParent(pMsg->hwnd);
    if (!parent) return false;
    for (CPaintManagerUI* pm : Instances()) {
        if (pm->m_hWndPaint == parent && pm->m_fields.Find(pMsg->hwnd)) {
            ::SendMessageW(parent, WM_KEYDOWN, pMsg->wParam, pMsg->lParam);
            return true;
        }
    }
    return false;
}
