#include "WindowDriver.h"

#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>

#include "toolkit/window/ControlLocator.h"

bool WaitUntil(const std::function<bool()>& pred, DWORD timeoutMs, DWORD pollMs) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    for (;;) {
        if (pred()) return true;
        if (::GetTickCount64() >= end) return false;
        ::Sleep(pollMs);
    }
}

// ------------------------------------------------------------------------- processes

std::vector<TProcessEntry> ListProcesses() {
    std::vector<TProcessEntry> out;
    HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return out;
    PROCESSENTRY32W pe = {};
    pe.dwSize = sizeof pe;
    for (BOOL more = ::Process32FirstW(snap, &pe); more; more = ::Process32NextW(snap, &pe))
        out.push_back({pe.th32ProcessID, pe.szExeFile});
    ::CloseHandle(snap);
    return out;
}

// ------------------------------------------------------------------------- top-level windows

std::wstring ClassOf(HWND window) {
    wchar_t buf[256] = {};
    ::GetClassNameW(window, buf, 256);
    return buf;
}

std::wstring TitleOf(HWND window) {
    // The internal text: a hung window cannot hold the caller as WM_GETTEXT could.
    wchar_t buf[512] = {};
    ::InternalGetWindowText(window, buf, 512);
    return buf;
}

DWORD ProcessOf(HWND window) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    return pid;
}

namespace {

struct TWindowSearch {
    const TWindowFilter* filter;
    bool firstOnly;
    std::vector<HWND> found;
};

bool Matches(HWND window, const TWindowFilter& filter) {
    if (window == filter.except) return false;
    if (filter.visibleOnly && !::IsWindowVisible(window)) return false;
    if (filter.pid && ProcessOf(window) != filter.pid) return false;
    if (!filter.classes.empty()) {
        const std::wstring cls = ClassOf(window);
        bool any = false;
        for (const std::wstring& want : filter.classes) any = any || cls == want;
        if (!any) return false;
    }
    if (!filter.title) return true;
    // As the system's own lookup by title: a window of this process is asked for its text.
    wchar_t title[256] = {};
    ::GetWindowTextW(window, title, 256);
    return wcscmp(title, filter.title) == 0;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<TWindowSearch*>(param);
    if (!Matches(window, *search->filter)) return TRUE;
    search->found.push_back(window);
    return search->firstOnly ? FALSE : TRUE;
}

std::vector<HWND> Search(const TWindowFilter& filter, bool firstOnly) {
    TWindowSearch search{&filter, firstOnly, {}};
    ::EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

std::vector<HWND> TopWindows(const TWindowFilter& filter) { return Search(filter, false); }

HWND FirstTopWindow(const TWindowFilter& filter) {
    const std::vector<HWND> found = Search(filter, true);
    return found.empty() ? nullptr : found.front();
}

std::vector<HWND> TopWindowsOf(DWORD pid) {
    TWindowFilter filter;
    filter.pid = pid;
    return TopWindows(filter);
}

HWND FindTopWindow(const wchar_t* className, const wchar_t* title, HWND except) {
    TWindowFilter filter;
    filter.classes = {className};
    filter.title = title;
    filter.except = except;
    return FirstTopWindow(filter);
}

HWND WaitForTopWindow(const wchar_t* className, DWORD timeoutMs, const wchar_t* title, HWND except) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindTopWindow(className, title, except)) != nullptr; }, timeoutMs);
    return found;
}

HWND FindTopWindowOf(DWORD pid, const wchar_t* className) {
    TWindowFilter filter;
    filter.classes = {className};
    filter.pid = pid;
    return FirstTopWindow(filter);
}

HWND WaitForTopWindowOf(DWORD pid, const wchar_t* className, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindTopWindowOf(pid, className)) != nullptr; }, timeoutMs);
    return found;
}

namespace {

BOOL CALLBACK CollectChild(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

}  // namespace

std::vector<HWND> ChildWindows(HWND parent) {
    std::vector<HWND> children;
    ::EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

HWND FindChildWindow(HWND parent, const wchar_t* className) {
    for (HWND child : ChildWindows(parent))
        if (_wcsicmp(ClassOf(child).c_str(), className) == 0) return child;
    return nullptr;
}

bool ReadWindowText(HWND window, std::wstring& text) {
    DWORD_PTR len = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &len)) return false;
    std::wstring buf(static_cast<size_t>(len) + 2, L'\0');
    DWORD_PTR got = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(&buf[0]),
                               SMTO_ABORTIFHUNG, 5000, &got))
        return false;
    buf.resize(static_cast<size_t>(got));
    text = buf;
    return true;
}

// ------------------------------------------------------------------------- controls

namespace {

// The control's state bits through an atom that the caller holds; 0 when the window does not
// answer.
DWORD_PTR QueryState(HWND window, ATOM atom) {
    DWORD_PTR bits = 0;
    if (!::SendMessageTimeoutW(window, GetControlLocatorMessage(), atom, CONTROL_QUERY_STATE,
                               SMTO_ABORTIFHUNG, 5000, &bits))
        return 0;
    return bits;
}

}  // namespace

LRESULT ControlState(HWND window, const wchar_t* name) {
    const ATOM atom = ::GlobalAddAtomW(name);
    if (!atom) return 0;
    const DWORD_PTR bits = QueryState(window, atom);
    ::GlobalDeleteAtom(atom);
    return static_cast<LRESULT>(bits);
}

bool QueryControlRect(HWND window, const wchar_t* name, RECT& screenRect, LRESULT* state) {
    const ATOM atom = ::GlobalAddAtomW(name);
    if (!atom) return false;
    const UINT msg = GetControlLocatorMessage();
    DWORD_PTR tl = 0, br = 0;
    const DWORD_PTR bits = QueryState(window, atom);
    const bool ok =
        (bits & CONTROL_STATE_EXISTS) &&
        ::SendMessageTimeoutW(window, msg, atom, CONTROL_QUERY_TOP_LEFT, SMTO_ABORTIFHUNG, 5000, &tl) != 0 &&
        ::SendMessageTimeoutW(window, msg, atom, CONTROL_QUERY_BOTTOM_RIGHT, SMTO_ABORTIFHUNG, 5000, &br) !=
            0;
    ::GlobalDeleteAtom(atom);
    if (state) *state = static_cast<LRESULT>(bits);
    if (!ok) return false;
    screenRect = {static_cast<short>(LOWORD(tl)), static_cast<short>(HIWORD(tl)),
                  static_cast<short>(LOWORD(br)), static_cast<short>(HIWORD(br))};
    return true;
}

bool QueryControlText(HWND window, const wchar_t* name, std::wstring& text) {
    text.clear();
    const ATOM atom = ::GlobalAddAtomW(name);
    if (!atom) return false;
    DWORD_PTR answer = 0;
    const bool ok = (QueryState(window, atom) & CONTROL_STATE_EXISTS) &&
                    ::SendMessageTimeoutW(window, GetControlLocatorMessage(), atom, CONTROL_QUERY_TEXT,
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

namespace {

// The words of the states, each with its bit; a word that means the bit is clear is negated.
const struct {
    const wchar_t* word;
    LRESULT bit;
    bool negate;
} kStateWords[] = {{L"exists", CONTROL_STATE_EXISTS, false},   {L"visible", CONTROL_STATE_VISIBLE, false},
                   {L"enabled", CONTROL_STATE_ENABLED, false}, {L"selected", CONTROL_STATE_SELECTED, false},
                   {L"focused", CONTROL_STATE_FOCUSED, false}, {L"hidden", CONTROL_STATE_VISIBLE, true},
                   {L"disabled", CONTROL_STATE_ENABLED, true}, {L"unselected", CONTROL_STATE_SELECTED, true}};

}  // namespace

std::wstring ControlStateNames(LRESULT state) {
    std::wstring out;
    for (const auto& w : kStateWords)
        if (!w.negate && (state & w.bit)) out += (out.empty() ? L"" : L",") + std::wstring(w.word);
    return out.empty() ? L"none" : out;
}

bool ControlStateByName(const std::wstring& word, LRESULT& bit, bool& negate) {
    for (const auto& w : kStateWords)
        if (word == w.word) {
            bit = w.bit;
            negate = w.negate;
            return true;
        }
    return false;
}

// ------------------------------------------------------------------------- input

bool ClickControl(HWND window, const wchar_t* name) {
    RECT rc = {};
    if (!QueryControlRect(window, name, rc)) return false;
    POINT pt = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    ::ScreenToClient(window, &pt);
    const LPARAM at = MAKELPARAM(pt.x, pt.y);
    ::PostMessageW(window, WM_MOUSEMOVE, 0, at);
    ::PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(window, WM_LBUTTONUP, 0, at);
    return true;
}

namespace {

void SendMouseMove(POINT screen) {
    const int left = ::GetSystemMetrics(SM_XVIRTUALSCREEN), top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = ::GetSystemMetrics(SM_CXVIRTUALSCREEN), height = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    // Normalised 0..65535 over the virtual screen, rounded to the pixel's centre.
    in.mi.dx = static_cast<LONG>(((screen.x - left) * 65536LL + 32768) / (width > 0 ? width : 1));
    in.mi.dy = static_cast<LONG>(((screen.y - top) * 65536LL + 32768) / (height > 0 ? height : 1));
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    ::SendInput(1, &in, sizeof in);
}

void SendKey(WORD vk, bool down) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    switch (vk) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_DELETE:
    case VK_INSERT:
    case VK_PRIOR:
    case VK_NEXT:
        in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
        break;
    default:
        break;
    }
    ::SendInput(1, &in, sizeof in);
}

void SendUnicodeChar(wchar_t c) {
    INPUT in[2] = {};
    for (int i = 0; i < 2; ++i) {
        in[i].type = INPUT_KEYBOARD;
        in[i].ki.wScan = c;
        in[i].ki.dwFlags = KEYEVENTF_UNICODE | (i ? KEYEVENTF_KEYUP : 0);
    }
    ::SendInput(2, in, sizeof in[0]);
}

}  // namespace

void MovePointerTo(POINT screen) {
    POINT from;
    if (!::GetCursorPos(&from)) from = screen;
    const int steps = 4;
    for (int i = 1; i <= steps; ++i) {
        SendMouseMove({from.x + (screen.x - from.x) * i / steps, from.y + (screen.y - from.y) * i / steps});
        ::Sleep(15);
    }
}

void SendMouseButton(bool down) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    ::SendInput(1, &in, sizeof in);
}

bool ClickAtPoint(HWND root, POINT screen, std::wstring& coveredBy) {
    HWND atPoint = ::WindowFromPoint(screen);
    if (!atPoint || ::GetAncestor(atPoint, GA_ROOT) != root) {
        coveredBy = atPoint ? ClassOf(::GetAncestor(atPoint, GA_ROOT)) : std::wstring();
        return false;
    }
    MovePointerTo(screen);
    ::Sleep(40);
    SendMouseButton(true);
    ::Sleep(60);
    SendMouseButton(false);
    ::Sleep(60);
    return true;
}

bool KeyByName(std::wstring name, WORD& vk) {
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
    const struct {
        const wchar_t* name;
        WORD vk;
    } keys[] = {{L"return", VK_RETURN},  {L"enter", VK_RETURN},    {L"escape", VK_ESCAPE},
                {L"esc", VK_ESCAPE},     {L"tab", VK_TAB},         {L"space", VK_SPACE},
                {L"backspace", VK_BACK}, {L"delete", VK_DELETE},   {L"home", VK_HOME},
                {L"end", VK_END},        {L"left", VK_LEFT},       {L"right", VK_RIGHT},
                {L"up", VK_UP},          {L"down", VK_DOWN},       {L"alt", VK_MENU},
                {L"ctrl", VK_CONTROL},   {L"control", VK_CONTROL}, {L"shift", VK_SHIFT}};
    for (const auto& k : keys)
        if (name == k.name) {
            vk = k.vk;
            return true;
        }
    if (name.size() >= 2 && name[0] == L'f') {
        wchar_t* end = nullptr;
        const long n = std::wcstol(name.c_str() + 1, &end, 0);
        if (end && *end == L'\0' && n >= 1 && n <= 12) {
            vk = static_cast<WORD>(VK_F1 + n - 1);
            return true;
        }
    }
    if (name.size() == 1 && ((name[0] >= L'a' && name[0] <= L'z') || (name[0] >= L'0' && name[0] <= L'9'))) {
        vk = static_cast<WORD>(std::towupper(name[0]));
        return true;
    }
    return false;
}

bool PressChord(const std::wstring& chord, std::wstring& unknown) {
    std::vector<WORD> keys;
    size_t start = 0;
    for (;;) {
        const size_t plus = chord.find(L'+', start);
        const std::wstring part =
            chord.substr(start, plus == std::wstring::npos ? std::wstring::npos : plus - start);
        WORD vk = 0;
        if (!KeyByName(part, vk)) {
            unknown = part;
            return false;
        }
        keys.push_back(vk);
        if (plus == std::wstring::npos) break;
        start = plus + 1;
    }
    for (WORD vk : keys) {
        SendKey(vk, true);
        ::Sleep(20);
    }
    for (size_t i = keys.size(); i-- > 0;) {
        SendKey(keys[i], false);
        ::Sleep(20);
    }
    return true;
}

void TypeText(const std::wstring& text) {
    for (wchar_t c : text) {
        SendUnicodeChar(c);
        ::Sleep(10);
    }
    ::Sleep(100);
}

// ------------------------------------------------------------------------- screenshots

bool RunHostShell(const std::string& script, DWORD timeoutMs) {
    // One argument for the shell, quoted as a Windows program's command line is split: a quote
    // in the script is escaped, with the backslashes right before it doubled.
    std::string line = "/bin/sh -c \"";
    size_t backslashes = 0;
    for (char c : script) {
        if (c == '\\') {
            ++backslashes;
        } else {
            if (c == '"') line.append(backslashes + 1, '\\');
            backslashes = 0;
        }
        line += c;
    }
    line.append(backslashes, '\\');
    line += '"';
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!::CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &info))
        return false;
    ::WaitForSingleObject(info.hProcess, timeoutMs);
    ::CloseHandle(info.hProcess);
    ::CloseHandle(info.hThread);
    return true;
}

bool WaitForSettledFile(const std::wstring& path, DWORD timeoutMs) {
    DWORD lastSize = 0;
    return WaitUntil(
        [&] {
            WIN32_FILE_ATTRIBUTE_DATA data = {};
            if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
            const bool settled = data.nFileSizeLow > 0 && data.nFileSizeLow == lastSize;
            lastSize = data.nFileSizeLow;
            if (!settled) ::Sleep(200);
            return settled;
        },
        timeoutMs);
}

bool SaveScreenshot(const std::string& name) {
    // The X display is the host's: let the host's tools take the picture. xwd, not import:
    // after import's capture a restored window here no longer took the next click (seen with
    // the hand-over test); the price is that xwd draws a window lying wholly inside another one
    // black. What the tools print is kept beside the picture.
    const std::string dir = TEST_SCREENSHOT_DIR;
    const std::string file = dir + "/" + name;
    const std::string png = file + ".png";
    const std::wstring winPng = L"Z:" + std::wstring(png.begin(), png.end());
    ::DeleteFileW(winPng.c_str());
    const std::string script = "/bin/mkdir -p '" + file.substr(0, file.rfind('/')) +
                               "' && /usr/bin/xwd -root -silent 2>'" + file +
                               ".log' | /usr/bin/convert xwd:- '" + png + "' 2>>'" + file + ".log'";
    if (!RunHostShell(script)) {
        std::fprintf(stderr, "screenshot %s: cannot start the shell (%lu)\n", name.c_str(), ::GetLastError());
        return false;
    }
    const bool ok = WaitForSettledFile(winPng, 10000);
    if (!ok) std::fprintf(stderr, "screenshot %s: no picture\n", name.c_str());
    return ok;
}
