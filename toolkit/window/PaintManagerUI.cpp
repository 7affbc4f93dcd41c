#include "PaintManagerUI.h"
#include "toolkit/base/WindowGeometry.h"
#include "toolkit/base/DpiScale.h"
#include "FontTable.h"
#include "toolkit/base/HighContrast.h"
#include "toolkit/images/ImageCache.h"
#include "toolkit/images/PaintBuffer.h"
#include "toolkit/images/RenderUI.h"
#include "toolkit/base/ResourceArchive.h"
#include "TimerTable.h"
#include "TooltipHost.h"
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
    m_pFocus = m_pHot = m_pPressed = nullptr;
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

void CPaintManagerUI::SetFocus(CControlUI* pControl) {
    if (pControl == m_pFocus) return;
    CControlUI* old = m_pFocus;
    m_pFocus = pControl;
    if (IsFocusMarkShown()) {
        if (old) Invalidate(FocusMarkRect(old));
        if (pControl) Invalidate(FocusMarkRect(pControl));
    }
    const POINT none = {0, 0};
    if (old) {
        SendEvent(old, UIEventType::KillFocus, none);
        SendNotify(old, L"killfocus");
    }
    if (pControl) {
        SendEvent(pControl, UIEventType::SetFocus, none);
        SendNotify(pControl, L"setfocus");
        NotifyAccessibleEvent(EVENT_OBJECT_FOCUS, pControl);
    }
    // Keys go to the window itself unless a native field holds the focus.
    // Only while the window is active: a page shown behind a box or in a hidden window takes
    // no keyboard focus away from where the user is.
    if (m_hWndPaint && !IsNativeField(m_pFocus) && ::GetActiveWindow() == m_hWndPaint) {
        HWND native = ::GetFocus();
        if (native != m_hWndPaint && (native == nullptr || ::IsChild(m_hWndPaint, native)))
            ::SetFocus(m_hWndPaint);
    }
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
    SendNotify(control, L"timer", timerId);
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
    SyncNativeFields();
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
    SyncNativeFields();
    m_bFirstLayout = true;
}

void CPaintManagerUI::SyncNativeFields() {
    for (CControlUI* field : m_nativeFields) field->SyncNativeWindow();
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
    PaintFocusMark(hDC);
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
    for (CControlUI* field : std::vector<CControlUI*>(m_nativeFields)) field->CreateNativeWindow();
    ReturnKeyboardFocusToNativeField();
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
    SendNotify(m_pRoot.get(), L"windowinit");
    if (::IsWindow(hWnd)) NeedUpdate();
}

void CPaintManagerUI::ReapControl(CControlUI* pControl) {
    if (m_pFocus == pControl) m_pFocus = nullptr;
    if (m_pHot == pControl) {
        m_pHot = nullptr;
        if (m_tooltip) m_tooltip->SetHotTip({0, 0, 0, 0}, std::wstring());
    }
    if (m_pPressed == pControl) m_pPressed = nullptr;
    KillTimer(pControl);
}

void CPaintManagerUI::RegisterNativeField(CControlUI* pControl) {
    if (!IsNativeField(pControl)) m_nativeFields.push_back(pControl);
    // A field added after the first picture gets its native window at once.
    if (m_bFirstPictureOut) pControl->CreateNativeWindow();
}

void CPaintManagerUI::UnregisterNativeField(CControlUI* pControl) {
    if (m_tooltip) m_tooltip->RemoveChildTip(pControl->GetNativeWindow());
    m_nativeFields.erase(std::remove(m_nativeFields.begin(), m_nativeFields.end(), pControl),
                         m_nativeFields.end());
}

bool CPaintManagerUI::IsNativeField(const CControlUI* pControl) const {
    return std::find(m_nativeFields.begin(), m_nativeFields.end(), pControl) != m_nativeFields.end();
}

CControlUI* CPaintManagerUI::NativeFieldOf(HWND hWnd) const {
    for (CControlUI* field : m_nativeFields)
        if (field->GetNativeWindow() == hWnd) return field;
    return nullptr;
}

void CPaintManagerUI::UpdateToolTip() {
    if (!m_tooltip) return;
    if (m_pHot && !m_pHot->GetToolTip().empty())
        m_tooltip->SetHotTip(m_pHot->GetPos(), m_pHot->GetToolTip());
    else
        m_tooltip->SetHotTip({0, 0, 0, 0}, std::wstring());
}

void CPaintManagerUI::SetNativeToolTip(HWND hWndChild, const std::wstring& text) {
    if (m_tooltip) m_tooltip->SetChildTip(hWndChild, text);
}

LRESULT CPaintManagerUI::CaptionHitTest(LPARAM lParam, std::initializer_list<LPCWSTR> exemptClasses) const {
    POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ::ScreenToClient(m_hWndPaint, &pt);
    RECT client = {};
    ::GetClientRect(m_hWndPaint, &client);
    if (!IsInCaptionBand(client, GetCaptionRect(), pt)) return HTCLIENT;
    const CControlUI* control = FindControl(pt);
    if (!control) return HTCLIENT;
    for (LPCWSTR cls : exemptClasses)
        if (wcscmp(control->GetClass(), cls) == 0) return HTCLIENT;
    return HTCAPTION;
}
