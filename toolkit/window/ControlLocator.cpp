#include "ControlLocator.h"

UINT GetControlLocatorMessage() {
    static const UINT message = ::RegisterWindowMessageW(kControlLocatorMessageName);
    return message;
}

namespace {

// The control's state bits through an atom that the caller holds; 0 when the window does not
// answer.
DWORD_PTR QueryState(HWND hWnd, ATOM atom) {
    DWORD_PTR bits = 0;
    if (!::SendMessageTimeoutW(hWnd, GetControlLocatorMessage(), atom, CONTROL_QUERY_STATE, SMTO_ABORTIFHUNG,
                               5000, &bits))
        return 0;
    return bits;
}

}  // namespace

LRESULT QueryControlState(HWND hWnd, const wchar_t* name) {
    const ATOM atom = ::GlobalAddAtomW(name);
    if (!atom) return 0;
    const DWORD_PTR bits = QueryState(hWnd, atom);
    ::GlobalDeleteAtom(atom);
    return static_cast<LRESULT>(bits);
}

bool QueryControlRect(HWND hWnd, const wchar_t* name, RECT& screenRect, LRESULT* state) {
    const ATOM atom = ::GlobalAddAtomW(name);
    if (!atom) return false;
    const UINT msg = GetControlLocatorMessage();
    DWORD_PTR tl = 0, br = 0;
    const DWORD_PTR bits = QueryState(hWnd, atom);
    bool ok = (bits & CONTROL_STATE_EXISTS) &&
        ::SendMessageTimeoutW(hWnd, msg, atom, CONTROL_QUERY_TOP_LEFT, SMTO_ABORTIFHUNG, 5000, &tl) != 0 &&
        ::SendMessageTimeoutW(hWnd, msg, atom, CONTROL_QUERY_BOTTOM_RIGHT, SMTO_ABORTIFHUNG, 5000, &br) != 0;
    ::GlobalDeleteAtom(atom);
    if (state) *state = static_cast<LRESULT>(bits);
    if (!ok) return false;
    screenRect = {static_cast<short>(LOWORD(tl)), static_cast<short>(HIWORD(tl)),
                  static_cast<short>(LOWORD(br)), static_cast<short>(HIWORD(br))};
    return true;
}

bool QueryControlText(HWND hWnd, const wchar_t* name, std::wstring& text) {
    text.clear();
    const ATOM atom = ::GlobalAddAtomW(name);
    if (!atom) return false;
    DWORD_PTR answer = 0;
    const bool ok = (QueryState(hWnd, atom) & CONTROL_STATE_EXISTS) &&
                    ::SendMessageTimeoutW(hWnd, GetControlLocatorMessage(), atom, CONTROL_QUERY_TEXT,
                                          SMTO_ABORTIFHUNG, 5000, &answer) != 0;
    ::GlobalDeleteAtom(atom);
    if (!ok) return false;
    if (answer != 0) {
        wchar_t buf[256] = {};
        const UINT len = ::GlobalGetAtomNameW(static_cast<ATOM>(answer), buf, 256);
        text.assign(buf, len);
        ::GlobalDeleteAtom(static_cast<ATOM>(answer));
    }
    return true;
}
