/*
 * Wraps one Windows tooltip control that serves a movable tool for the hovered area and a separate
 * tool for each child window with a tip. Start creates the control once and then registers the
 * child tips collected so far; m_childTips stays the record of them afterwards. While m_hWnd is
 * null, child tips are only recorded and a hover tip has no effect.
 */
#include "TooltipHost.h"
#include "toolkit/base/SystemLibrary.h"
#include <commctrl.h>

#include <algorithm>

namespace {

const UINT_PTR kHotToolId = 1;

bool InitTooltipClass() {
    typedef BOOL(WINAPI * InitFn)(const INITCOMMONCONTROLSEX*);
    // Runs once per process; a failure is remembered too and not tried again.
    static const bool ok = [] {
        auto init = GetSystemProc<InitFn>(L"comctl32.dll", "InitCommonControlsEx");
        if (!init) return false;
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
        return init(&icc) != FALSE;
    }();
    return ok;
}

// The structure only points at the text, so the string must outlive the SendMessageW call that
// uses it. The V2 size leaves out the last field, which older versions of the common controls
// reject.
TOOLINFOW MakeTool(HWND owner, UINT flags, UINT_PTR id, const wchar_t* text) {
    TOOLINFOW ti = {};
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ti.uFlags = flags;
    ti.hwnd = owner;
    ti.uId = id;
    ti.lpszText = const_cast<LPWSTR>(text);
    return ti;
}

}  // namespace

void CTooltipHost::Start() {
    if (m_started) return;
    // Set before the work, so a failed start is not repeated on each hover.
    m_started = true;
    if (!InitTooltipClass()) return;
    m_hWnd = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, m_owner, nullptr, nullptr, nullptr);
    if (!m_hWnd) return;
    ::SendMessageW(m_hWnd, TTM_SETMAXTIPWIDTH, 0, 400);
    for (const auto& tip : m_childTips) AddChildTool(tip.first, tip.second);
}

CTooltipHost::~CTooltipHost() {
    // The tooltip is owned by m_owner and is destroyed along with it, so the handle may already be
    // dead here.
    if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

void CTooltipHost::SetHotTip(const RECT& rc, const std::wstring& text) {
    if (!text.empty()) Start();
    if (!m_hWnd) return;
    if (text.empty()) {
        if (m_hotAdded) {
            TOOLINFOW ti = MakeTool(m_owner, 0, kHotToolId, m_hotText.c_str());
            ::SendMessageW(m_hWnd, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
            m_hotAdded = false;
        }
        return;
    }
    m_hotText = text;
    TOOLINFOW ti = MakeTool(m_owner, TTF_SUBCLASS, kHotToolId, m_hotText.c_str());
    ti.rect = rc;
    // The tool is added once, and later hovers only move its rectangle and change its text. If
    // adding fails, m_hotAdded stays false and the next call tries again.
    if (!m_hotAdded) {
        m_hotAdded = ::SendMessageW(m_hWnd, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)) != 0;
    } else {
        ::SendMessageW(m_hWnd, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
        ::SendMessageW(m_hWnd, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
    }
}

void CTooltipHost::SetChildTip(HWND child, const std::wstring& text) {
    if (!child) return;
    // Removing first keeps one entry and one tool per child, and makes an empty text a plain
    // removal.
    RemoveChildTip(child);
    if (text.empty()) return;
    m_childTips.emplace_back(child, text);
    if (m_hWnd) AddChildTool(child, text);
}

void CTooltipHost::RemoveChildTip(HWND child) {
    if (!child) return;
    m_childTips.erase(std::remove_if(m_childTips.begin(), m_childTips.end(),
                                     [child](const auto& tip) { return tip.first == child; }),
                      m_childTips.end());
    if (!m_hWnd) return;
    // Deletion finds the tool by owner and id, so no text is needed.
    TOOLINFOW ti = MakeTool(m_owner, TTF_IDISHWND, reinterpret_cast<UINT_PTR>(child), nullptr);
    ::SendMessageW(m_hWnd, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
}

void CTooltipHost::AddChildTool(HWND child, const std::wstring& text) {
    TOOLINFOW ti =
        MakeTool(m_owner, TTF_IDISHWND | TTF_SUBCLASS, reinterpret_cast<UINT_PTR>(child), text.c_str());
    ::SendMessageW(m_hWnd, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}
