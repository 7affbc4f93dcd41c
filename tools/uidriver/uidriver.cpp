// uidriver: drives the running installer the way a user does, with real mouse and keyboard
// input (SendInput), for end-to-end tests and for trying the installer by hand.
//
// Controls are found by their layout names through the toolkit's locator message, so no
// coordinates are ever written into a test. Run one command per start:
//     uidriver click CMainWnd start_install_btn
// or many over one process (faster): "uidriver --stdin" reads one command per line (UTF-8,
// fields separated by tabs, or by blanks when a line holds no tab) and answers each with
// one line, "ok[ result]" or "err message".
//
// Controls can also be found as a screen reader finds them, through the windows' accessible
// objects (acc-* commands), and the readers' events can be collected while the installer runs.
//
// Window selectors: a window class ("CMainWnd", "CMessageBoxErrorWnd", ...), the aliases
// "main", "error", "success", "box" (either message box), optionally followed by "@PID".
#include "install/ProductNames.h"
#include "support/ThreadManager.h"
#include "toolkit/window/ControlLocator.h"

#include <windows.h>
#include <objbase.h>
#include <oleacc.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

const wchar_t kErrorClass[] = L"CMessageBoxErrorWnd";
const wchar_t kSuccessClass[] = L"CMessageBoxSuccessWnd";

// The outcome of every command. `text` is the result when `ok` is set and the error message
// otherwise; Answer puts the word "ok" or "err" in front of it.
struct Result {
    bool ok;
    std::wstring text;
};

Result Ok(const std::wstring& text = std::wstring()) { return {true, text}; }
Result Err(const std::wstring& text) { return {false, text}; }

// ------------------------------------------------------------------------- text helpers

std::string ToUtf8(const std::wstring& text) {
    // A length of 0 is an error for WideCharToMultiByte, so the empty string has to leave here.
    if (text.empty()) return std::string();
    // The first call only measures. The length is passed explicitly, so no terminator is counted
    // and a NUL inside the text is converted like any other character.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                        nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr,
                          nullptr);
    return out;
}

// Works as ToUtf8 does, in two calls with an explicit length. No flag asks for strict decoding, so
// a malformed byte sequence becomes a replacement character and does not make the command fail.
std::wstring FromUtf8(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

// One answer line: line breaks and tabs of a result are escaped so the reply stays one line.
void WriteLine(const std::wstring& line) {
    std::wstring escaped;
    for (wchar_t c : line) {
        // The backslash is doubled too, so that a reader can undo the escaping: the path C:\new
        // leaves as C:\\new and cannot be taken for a line break before "ew". Lists that commands
        // join with line breaks leave as one line with \n between the rows.
        if (c == L'\\')
            escaped += L"\\\\";
        else if (c == L'\n')
            escaped += L"\\n";
        else if (c == L'\r')
            escaped += L"\\r";
        else if (c == L'\t')
            escaped += L"\\t";
        else
            escaped += c;
    }
    // This line break is added after the escaping, so it is the one raw line break in a reply and
    // marks its end.
    std::string bytes = ToUtf8(escaped) + "\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                nullptr);
}

// The whole text must be a number: "12x" is refused, although `value` already holds 12 by then.
// Signs are accepted, so callers check the range themselves.
bool ParseInt(const std::wstring& text, long& value) {
    if (text.empty()) return false;
    wchar_t* end = nullptr;
    // Base 0 takes the base from the prefix: "16" is 16, "0x10" is also 16, and "010" is octal 8.
    value = std::wcstol(text.c_str(), &end, 0);
    return end && *end == L'\0';
}

std::wstring Hex(ULONG_PTR value) {
    wchar_t buf[32];
    _snwprintf(buf, 32, L"0x%llx", static_cast<unsigned long long>(value));
    // _snwprintf writes no terminator when the text fills the buffer, so the last place is set by
    // hand.
    buf[31] = L'\0';
    return buf;
}

std::wstring Num(long long value) {
    wchar_t buf[32];
    _snwprintf(buf, 32, L"%lld", value);
    buf[31] = L'\0';
    return buf;
}

// ------------------------------------------------------------------------- windows

struct Selector {
    // A window matches when its class is any one of these; "box" uses that to stand for both
    // message boxes.
    std::vector<std::wstring> classes;
    // 0 accepts windows of any process.
    DWORD pid = 0;
};

// Splits at the first "@", then resolves the alias. "box@1234" gives pid 1234 and both message box
// classes; a name that is no alias is taken as a window class as it stands. An empty name, as in
// "@1234", and a pid that is missing, malformed or not positive are refused.
bool ParseSelector(const std::wstring& text, Selector& sel) {
    std::wstring name = text;
    const size_t at = text.find(L'@');
    if (at != std::wstring::npos) {
        long pid = 0;
        if (!ParseInt(text.substr(at + 1), pid) || pid <= 0) return false;
        sel.pid = static_cast<DWORD>(pid);
        name = text.substr(0, at);
    }
    if (name == L"main")
        sel.classes = {kMainWindowClass};
    else if (name == L"error")
        sel.classes = {kErrorClass};
    else if (name == L"success")
        sel.classes = {kSuccessClass};
    else if (name == L"box")
        sel.classes = {kErrorClass, kSuccessClass};
    else if (!name.empty())
        sel.classes = {name};
    else
        return false;
    return true;
}

std::wstring ClassOf(HWND hWnd) {
    wchar_t buf[256] = {};
    ::GetClassNameW(hWnd, buf, 256);
    return buf;
}

// InternalGetWindowText reads the title without sending the window a message, so a window that has
// stopped answering cannot hold up a listing.
std::wstring TitleOf(HWND hWnd) {
    wchar_t buf[512] = {};
    ::InternalGetWindowText(hWnd, buf, 512);
    return buf;
}

DWORD PidOf(HWND hWnd) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hWnd, &pid);
    return pid;
}

// What FindWindows hands to its EnumWindows callback through the LPARAM. `sel` is borrowed from
// the caller; that is enough because EnumWindows returns only after the last callback.
struct FindState {
    const Selector* sel;
    bool visibleOnly;
    std::vector<HWND> found;
};

// Takes a plain vector of windows as its parameter, not a FindState: "zorder" has no selector to
// apply.
BOOL CALLBACK CollectVisible(HWND hWnd, LPARAM param) {
    if (::IsWindowVisible(hWnd)) reinterpret_cast<std::vector<HWND>*>(param)->push_back(hWnd);
    return TRUE;
}

// Every path returns TRUE, because FALSE would end the enumeration and lose the windows further
// back.
BOOL CALLBACK CollectWindow(HWND hWnd, LPARAM param) {
    auto* state = reinterpret_cast<FindState*>(param);
    if (state->visibleOnly && !::IsWindowVisible(hWnd)) return TRUE;
    if (state->sel->pid && PidOf(hWnd) != state->sel->pid) return TRUE;
    const std::wstring cls = ClassOf(hWnd);
    for (const std::wstring& want : state->sel->classes)
        if (cls == want) {
            state->found.push_back(hWnd);
            // One matching class is enough; without the break a window would be listed twice if a
            // selector named its class twice.
            break;
        }
    return TRUE;
}

// Top-level windows matching the selector, front to back.
std::vector<HWND> FindWindows(const Selector& sel, bool visibleOnly) {
    FindState state{&sel, visibleOnly, {}};
    ::EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&state));
    return state.found;
}

// The front-most match, or null when there is none. Callers that go on to use the window pass true
// for `visibleOnly`; "wait-gone" passes false, so that a hidden window still counts.
HWND FindOne(const Selector& sel, bool visibleOnly) {
    std::vector<HWND> all = FindWindows(sel, visibleOnly);
    return all.empty() ? nullptr : all.front();
}

// Polls `probe` every 50 ms until it is true or the timeout has passed.
template <class Probe>
bool WaitFor(DWORD timeoutMs, Probe probe) {
    // A 64-bit tick count does not wrap around in practice, so the deadline can be compared
    // directly.
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    for (;;) {
        // The probe comes before the clock, so a timeout of 0 still tests once, and a condition
        // that came true during the last sleep is still seen even if the deadline has passed
        // meanwhile.
        if (probe()) return true;
        if (::GetTickCount64() >= end) return false;
        ::Sleep(50);
    }
}

std::wstring DescribeWindow(HWND hWnd) {
    RECT rc = {};
    ::GetWindowRect(hWnd, &rc);
    // One line of key=value fields separated by blanks. The title comes last because it may hold
    // blanks itself: a reader can take everything after " title=" as the title.
    std::wstring out = Hex(reinterpret_cast<ULONG_PTR>(hWnd)) + L" pid=" + Num(PidOf(hWnd)) + L" class=" +
                       ClassOf(hWnd) + L" visible=" + Num(::IsWindowVisible(hWnd) ? 1 : 0) + L" iconic=" +
                       Num(::IsIconic(hWnd) ? 1 : 0) + L" enabled=" + Num(::IsWindowEnabled(hWnd) ? 1 : 0) +
                       L" foreground=" + Num(::GetForegroundWindow() == hWnd ? 1 : 0) + L" topmost=" +
                       Num((::GetWindowLongPtrW(hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST) ? 1 : 0) + L" rect=" +
                       Num(rc.left) + L"," + Num(rc.top) + L"," + Num(rc.right) + L"," + Num(rc.bottom) +
                       L" title=" + TitleOf(hWnd);
    return out;
}

// ------------------------------------------------------------------------- controls

struct Located {
    HWND hWnd = nullptr;
    // Used as screen coordinates: ClickLocated passes the centre to WindowFromPoint and to the
    // mouse.
    RECT rect = {};
    LRESULT state = 0;
};

// The control `name` in the front-most visible window of the selector.
Result Locate(const std::wstring& selector, const std::wstring& name, Located& out) {
    Selector sel;
    if (!ParseSelector(selector, sel)) return Err(L"bad window selector: " + selector);
    std::vector<HWND> windows = FindWindows(sel, true);
    if (windows.empty()) return Err(L"no visible window " + selector);
    // The windows come front to back, and one without the control is passed over. With "box" and
    // both message boxes open, the answer therefore comes from the front-most box that has a
    // control of this name.
    for (HWND hWnd : windows) {
        RECT rc;
        LRESULT state = 0;
        if (QueryControlRect(hWnd, name.c_str(), rc, &state)) {
            out.hWnd = hWnd;
            out.rect = rc;
            out.state = state;
            return Ok();
        }
    }
    return Err(L"no control " + name + L" in " + selector);
}

// One row of a table that BitNames turns into text; the order of the rows is the order of the
// names in the output.
struct BitName {
    LONG_PTR bit;
    const wchar_t* name;
};

// "a,b,c" for the bits set in `value`; "none" when none is.
template <size_t N>
std::wstring BitNames(LONG_PTR value, const BitName (&names)[N]) {
    std::wstring out;
    for (const BitName& n : names)
        if (value & n.bit) out += (out.empty() ? L"" : L",") + std::wstring(n.name);
    // Bits without a row in the table are dropped without a sign, so "none" can also mean that
    // only unlisted bits are set.
    return out.empty() ? L"none" : out;
}

std::wstring StateNames(LRESULT state) {
    static const BitName names[] = {{CONTROL_STATE_EXISTS, L"exists"},
                                    {CONTROL_STATE_VISIBLE, L"visible"},
                                    {CONTROL_STATE_ENABLED, L"enabled"},
                                    {CONTROL_STATE_SELECTED, L"selected"},
                                    {CONTROL_STATE_FOCUSED, L"focused"}};
    return BitNames(state, names);
}

// ------------------------------------------------------------------------- input

void SendMouseMove(int x, int y) {
    // The virtual screen spans all monitors, and its origin is negative when a monitor lies to the
    // left of or above the primary one; `left` and `top` shift the point so that it counts from 0.
    const int left = ::GetSystemMetrics(SM_XVIRTUALSCREEN), top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = ::GetSystemMetrics(SM_CXVIRTUALSCREEN), height = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    // Normalised 0..65535 over the virtual screen, rounded to the pixel's centre.
    in.mi.dx = static_cast<LONG>(((x - left) * 65536LL + 32768) / (width > 0 ? width : 1));
    // With top 0 and height 1080, y 540 gives (540 * 65536 + 32768) / 1080 = 32798, which maps
    // back to 540.49 and so to pixel 540. The half pixel keeps the division's rounding from
    // landing on 539. The LL makes the product 64 bits wide, and a height of 0 is divided as 1.
    in.mi.dy = static_cast<LONG>(((y - top) * 65536LL + 32768) / (height > 0 ? height : 1));
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    ::SendInput(1, &in, sizeof in);
}

// Carries no position: the button acts wherever the pointer is, so MovePointerTo has to come
// first. Down and up are separate calls so that the caller decides how long the button is held.
void SendMouseButton(bool down) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    ::SendInput(1, &in, sizeof in);
}

// Moves the pointer in small steps, as a hand does, so that hover tracking sees it arrive.
void MovePointerTo(int x, int y) {
    POINT from;
    // Without a known starting point all the steps go to the target itself.
    if (!::GetCursorPos(&from)) from = {x, y};
    const int steps = 4;
    // From x 100 to x 200 the steps are 125, 150, 175 and 200. The last one has i equal to
    // `steps`, so it lands exactly on the target whatever the earlier divisions cut off.
    for (int i = 1; i <= steps; ++i) {
        SendMouseMove(from.x + (x - from.x) * i / steps, from.y + (y - from.y) * i / steps);
        ::Sleep(15);
    }
}

void SendKey(WORD vk, bool down) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    // The scan code is filled in beside the virtual key, as a real keyboard would deliver it, for
    // programs that look at it.
    in.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    // These keys share their scan codes with the numeric keypad, and the extended flag tells the
    // two apart. The "type" command depends on it: shift+Home sent as a keypad key can lose its
    // shift, and then nothing would be selected.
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

// Sends one UTF-16 unit independently of the keyboard layout: with KEYEVENTF_UNICODE the character
// travels in wScan and wVk stays 0. Press and release go in one SendInput call, so no other input
// gets between them. A character outside the basic plane takes two calls, one for each surrogate.
void SendUnicodeChar(wchar_t c) {
    INPUT in[2] = {};
    for (int i = 0; i < 2; ++i) {
        in[i].type = INPUT_KEYBOARD;
        in[i].ki.wScan = c;
        in[i].ki.dwFlags = KEYEVENTF_UNICODE | (i ? KEYEVENTF_KEYUP : 0);
    }
    ::SendInput(2, in, sizeof in[0]);
}

bool KeyByName(std::wstring name, WORD& vk) {
    // Names are compared in lower case, so "Return" and "alt+F4" work as written. `name` is a
    // copy, which is why it can be changed in place.
    for (wchar_t& c : name) c = static_cast<wchar_t>(towlower(c));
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
    // "f10" gives 10 and so VK_F1 + 9, while "f13" is out of range and ends as an unknown key. A
    // lone "f" is too short for this branch and is handled as a letter below.
    if (name.size() >= 2 && name[0] == L'f') {
        long n = 0;
        if (ParseInt(name.substr(1), n) && n >= 1 && n <= 12) {
            vk = static_cast<WORD>(VK_F1 + n - 1);
            return true;
        }
    }
    // The virtual keys of letters and digits are their upper-case ASCII codes: "a" becomes 0x41.
    if (name.size() == 1 && ((name[0] >= L'a' && name[0] <= L'z') || (name[0] >= L'0' && name[0] <= L'9'))) {
        vk = static_cast<WORD>(towupper(name[0]));
        return true;
    }
    return false;
}

// "alt+F4", "ctrl+a", "Return": modifiers held while the last key is pressed.
Result PressChord(const std::wstring& chord) {
    // All names are resolved before the first key goes down, so a chord with an unknown part fails
    // without leaving a modifier pressed. An empty part is unknown as well, so "ctrl+" is refused.
    std::vector<WORD> keys;
    size_t start = 0;
    for (;;) {
        const size_t plus = chord.find(L'+', start);
        const std::wstring part =
            chord.substr(start, plus == std::wstring::npos ? std::wstring::npos : plus - start);
        WORD vk = 0;
        if (!KeyByName(part, vk)) return Err(L"unknown key: " + part);
        keys.push_back(vk);
        if (plus == std::wstring::npos) break;
        start = plus + 1;
    }
    for (WORD vk : keys) {
        SendKey(vk, true);
        ::Sleep(20);
    }
    // Released in reverse order, as a hand does it: alt+F4 is alt down, F4 down, F4 up, alt up.
    // The index is unsigned, so it is tested before it is decreased and the loop ends properly at
    // 0.
    for (size_t i = keys.size(); i-- > 0;) {
        SendKey(keys[i], false);
        ::Sleep(20);
    }
    return Ok();
}

// Clicks the centre of a located control after checking that a user could reach it there:
// the control is visible and enabled and no other window covers that point.
Result ClickLocated(const Located& loc, const std::wstring& name) {
    if (!(loc.state & CONTROL_STATE_VISIBLE)) return Err(name + L" is not visible");
    const int x = (loc.rect.left + loc.rect.right) / 2, y = (loc.rect.top + loc.rect.bottom) / 2;
    // WindowFromPoint may return a child window, such as the native edit of a field, so its
    // top-level ancestor is compared. `loc.hWnd` must therefore be a top-level window itself.
    HWND atPoint = ::WindowFromPoint({x, y});
    if (!atPoint || ::GetAncestor(atPoint, GA_ROOT) != loc.hWnd)
        return Err(name + L" is covered by " +
                   (atPoint ? ClassOf(::GetAncestor(atPoint, GA_ROOT)) : L"nothing"));
    // The pointer has to arrive before the button goes down, and the pauses leave the window time
    // to handle the hover and then the press. SendInput only queues the events, so Ok says that
    // the click was sent, not what came of it.
    MovePointerTo(x, y);
    ::Sleep(40);
    SendMouseButton(true);
    ::Sleep(60);
    SendMouseButton(false);
    ::Sleep(60);
    return Ok(Num(x) + L"," + Num(y));
}

// ------------------------------------------------------------------------- reading texts
// child-text: the first native edit child window of a window (the demo product shows its
// command line in one).

struct ChildSearch {
    // In screen coordinates, like the window rectangles it is compared with.
    RECT area;
    // Must start as null: the callback writes here only when it finds something.
    HWND found;
};

// EnumChildWindows also visits the children of children, so the edit may sit at any depth.
BOOL CALLBACK FindEditChild(HWND hWnd, LPARAM param) {
    auto* search = reinterpret_cast<ChildSearch*>(param);
    if (_wcsicmp(ClassOf(hWnd).c_str(), L"Edit") != 0) return TRUE;
    RECT rc, inter;
    ::GetWindowRect(hWnd, &rc);
    // IntersectRect also fails for an empty rectangle, so an edit without any area is passed over.
    // The first edit that overlaps the area ends the search by returning FALSE.
    if (::IntersectRect(&inter, &rc, &search->area)) {
        search->found = hWnd;
        return FALSE;
    }
    return TRUE;
}

// Types text as Unicode key strokes into whatever holds the keyboard focus.
Result TypeText(const std::wstring& text) {
    for (wchar_t c : text) {
        SendUnicodeChar(c);
        ::Sleep(10);
    }
    ::Sleep(100);
    // The strokes have been sent but perhaps not handled yet; a caller that needs the outcome has
    // to look for it, as the "type" command does.
    return Ok();
}

// The one visible top-level window a selector names.
Result FindVisible(const std::wstring& selector, HWND& hWnd) {
    Selector sel;
    if (!ParseSelector(selector, sel)) return Err(L"bad window selector");
    // The front-most one is taken when several match; add "@PID" to the selector to tell the
    // windows of two processes apart.
    hWnd = FindOne(sel, true);
    if (!hWnd) return Err(L"no visible window " + selector);
    return Ok();
}

BOOL CALLBACK CollectChild(HWND hWnd, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(hWnd);
    return TRUE;
}

// Asks the window by message, so the text is read across processes, with a limit of 5 seconds for
// each message and at once given up for a hung window. On failure `text` is left as it was.
bool GetTextOf(HWND hWnd, std::wstring& text) {
    DWORD_PTR len = 0;
    if (!::SendMessageTimeoutW(hWnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &len)) return false;
    // The length does not count the terminator, so the buffer needs room for it; WM_GETTEXT is
    // told the full size and cuts the text if it has grown since.
    std::wstring buf(static_cast<size_t>(len) + 2, L'\0');
    DWORD_PTR got = 0;
    if (!::SendMessageTimeoutW(hWnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(&buf[0]),
                               SMTO_ABORTIFHUNG, 5000, &got))
        return false;
    // WM_GETTEXT returns the number of characters copied without the terminator, so this cuts off
    // the unused end of the buffer.
    buf.resize(static_cast<size_t>(got));
    text = buf;
    return true;
}

// A control's text as the toolkit holds it; for an edit field, the text of its native window.
Result ReadControlText(const Located& loc, const std::wstring& name) {
    std::wstring text;
    if (!QueryControlText(loc.hWnd, name.c_str(), text)) return Err(L"cannot read the text of " + name);
    return Ok(text);
}

// ------------------------------------------------------------------------- accessible tree
// Read from outside the process as a screen reader reads it: AccessibleObjectFromWindow on the
// client area, AccessibleChildren for its children, and the same for each child that is an
// object of its own (a page).

struct AccItem {
    LONG id = 0;        // 0: the window itself
    std::wstring path;  // where it is in the tree: "3" the window's third child, "3/2" its second
    // Stays 0 when the object gives no numeric role; "acc-focus" takes 0 as the sign of a child
    // that it cannot describe.
    LONG role = 0;
    LONG state = 0;
    std::wstring name, value;
    RECT rect = {};  // screen coordinates
};

// Takes over the string and frees it, so the caller must not use the BSTR afterwards. Null gives
// an empty text.
std::wstring TakeBstr(BSTR text) {
    std::wstring out = text ? std::wstring(text, ::SysStringLen(text)) : std::wstring();
    if (text) ::SysFreeString(text);
    return out;
}

// Describes one child of `acc`, or `acc` itself when `id` is CHILDID_SELF. Each property is asked
// for separately and keeps its default when the call fails, so an object that supports only some
// of them still gives an item.
AccItem DescribeChild(IAccessible* acc, LONG id) {
    AccItem item;
    item.id = id;
    VARIANT child;
    ::VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = id;
    BSTR text = nullptr;
    // Compared with S_OK and not tested with SUCCEEDED: S_FALSE is a success code by which an
    // object says that it has no name.
    if (acc->get_accName(child, &text) == S_OK) item.name = TakeBstr(text);
    text = nullptr;
    if (acc->get_accValue(child, &text) == S_OK) item.value = TakeBstr(text);
    VARIANT v;
    ::VariantInit(&v);
    // A role may also come as a string, which is not kept. VariantClear frees it in that case and
    // makes `v` ready for the state.
    if (SUCCEEDED(acc->get_accRole(child, &v)) && v.vt == VT_I4) item.role = v.lVal;
    ::VariantClear(&v);
    if (SUCCEEDED(acc->get_accState(child, &v)) && v.vt == VT_I4) item.state = v.lVal;
    ::VariantClear(&v);
    long x = 0, y = 0, w = 0, h = 0;
    // accLocation reports a width and a height, while a RECT holds edges: x 100 and width 80
    // become left 100 and right 180. AccLine turns them back into sizes.
    if (SUCCEEDED(acc->accLocation(&x, &y, &w, &h, child))) item.rect = {x, y, x + w, y + h};
    return item;
}

std::wstring RoleName(LONG role) {
    const struct {
        LONG role;
        const wchar_t* name;
    } roles[] = {{ROLE_SYSTEM_PUSHBUTTON, L"pushbutton"},
                 {ROLE_SYSTEM_CHECKBUTTON, L"checkbutton"},
                 {ROLE_SYSTEM_RADIOBUTTON, L"radiobutton"},
                 {ROLE_SYSTEM_TEXT, L"text"},
                 {ROLE_SYSTEM_PROGRESSBAR, L"progressbar"},
                 {ROLE_SYSTEM_STATICTEXT, L"statictext"},
                 {ROLE_SYSTEM_GRAPHIC, L"graphic"},
                 {ROLE_SYSTEM_CLIENT, L"client"},
                 {ROLE_SYSTEM_ALERT, L"alert"},
                 {ROLE_SYSTEM_COMBOBOX, L"combobox"},
                 {ROLE_SYSTEM_DIALOG, L"dialog"},
                 {ROLE_SYSTEM_GROUPING, L"grouping"},
                 {ROLE_SYSTEM_WINDOW, L"window"}};
    for (const auto& r : roles)
        if (r.role == role) return r.name;
    // A role without a row in the table is printed as its number, so it stays visible in the
    // output.
    return Num(role);
}

std::wstring AccStateNames(LONG state) {
    static const BitName names[] = {
        {STATE_SYSTEM_FOCUSED, L"focused"},     {STATE_SYSTEM_FOCUSABLE, L"focusable"},
        {STATE_SYSTEM_CHECKED, L"checked"},     {STATE_SYSTEM_UNAVAILABLE, L"unavailable"},
        {STATE_SYSTEM_INVISIBLE, L"invisible"}, {STATE_SYSTEM_READONLY, L"readonly"}};
    return BitNames(state, names);
}

// One line per item: path (or id), role, name, states, value, x,y,w,h (tab-separated).
std::wstring AccLine(const AccItem& item) {
    // The window's own item and the items of events have no path, so their id stands in the first
    // field. The states come without a marker for unlisted bits, and a tab inside a name is not
    // treated here.
    return (item.path.empty() ? Num(item.id) : item.path) + L"\t" + RoleName(item.role) + L"\t" + item.name +
           L"\t" + AccStateNames(item.state) + L"\t" + item.value + L"\t" + Num(item.rect.left) + L"," +
           Num(item.rect.top) + L"," + Num(item.rect.right - item.rect.left) + L"," +
           Num(item.rect.bottom - item.rect.top);
}

// The children of `acc` in reader order, each object's own children right after it; `path` is
// where `acc` is ("" for the window).
Result ReadAccChildren(IAccessible* acc, const std::wstring& path, std::vector<AccItem>& items) {
    long count = 0;
    // `count` stays 0 if the call fails, so an object that cannot count its children is treated as
    // one without any.
    acc->get_accChildCount(&count);
    if (count <= 0) return Ok();
    // The elements start zeroed, which is VT_EMPTY. AccessibleChildren may fill fewer than `count`
    // of them, and the loop below goes by `got`.
    std::vector<VARIANT> children(static_cast<size_t>(count));
    long got = 0;
    HRESULT hr = ::AccessibleChildren(acc, 0, count, children.data(), &got);
    if (FAILED(hr)) return Err(L"AccessibleChildren failed at " + path + L": " + Hex(static_cast<ULONG>(hr)));
    Result r = Ok();
    // The loop runs on after an error so that every variant received is cleared; the test of r.ok
    // merely stops it from descending into further objects.
    for (long i = 0; i < got; ++i) {
        VARIANT& child = children[static_cast<size_t>(i)];
        // Positions count from 1. At the top level `path` is empty and the ninth child is "9"; the
        // recursion passes "9/" on, so that child's fourth is "9/4".
        const std::wstring at = path + Num(i + 1);
        if (child.vt == VT_I4) {
            // A child given as a number has no object of its own: its parent answers for it under
            // that id.
            items.push_back(DescribeChild(acc, child.lVal));
            items.back().path = at;
        } else if (child.vt == VT_DISPATCH && r.ok) {
            IAccessible* object = nullptr;
            hr = child.pdispVal ? child.pdispVal->QueryInterface(__uuidof(IAccessible),
                                                                 reinterpret_cast<void**>(&object))
                                : E_POINTER;
            if (FAILED(hr) || !object) {
                r = Err(L"child " + at + L" is an object that cannot be read: " +
                        Hex(static_cast<ULONG>(hr)));
            } else {
                // An object of its own describes itself as CHILDID_SELF. It is added before the
                // recursion, which keeps its children directly behind it.
                items.push_back(DescribeChild(object, CHILDID_SELF));
                items.back().path = at;
                r = ReadAccChildren(object, at + L"/", items);
                // Gives back the reference from QueryInterface; the one in the variant is separate
                // and goes with VariantClear.
                object->Release();
            }
        } else if (child.vt != VT_DISPATCH) {
            r = Err(L"child " + at + L" is of variant type " + Num(child.vt));
        }
        ::VariantClear(&child);
    }
    return r;
}

// Fills `items` with the window's own object first and its descendants after it. With `keep`, a
// successful call hands over the root object, which the caller must release; in all other cases it
// is released here and *keep is not touched.
Result ReadAccTree(const std::wstring& selector, std::vector<AccItem>& items, IAccessible** keep = nullptr) {
    Selector sel;
    if (!ParseSelector(selector, sel)) return Err(L"bad window selector: " + selector);
    HWND hWnd = FindOne(sel, true);
    if (!hWnd) return Err(L"no visible window " + selector);
    IAccessible* acc = nullptr;
    HRESULT hr = ::AccessibleObjectFromWindow(hWnd, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                              reinterpret_cast<void**>(&acc));
    if (FAILED(hr) || !acc)
        return Err(L"no accessible object for " + selector + L": " + Hex(static_cast<ULONG>(hr)));
    items.push_back(DescribeChild(acc, CHILDID_SELF));
    Result r = ReadAccChildren(acc, L"", items);
    if (keep && r.ok)
        *keep = acc;
    else
        acc->Release();
    return r;
}

Result FindAccItem(const std::wstring& selector, const std::wstring& name, AccItem& out) {
    std::vector<AccItem> items;
    Result r = ReadAccTree(selector, items);
    if (!r.ok) return r;
    // Starts at 1 because item 0 is the window itself. The name must match exactly, and the first
    // visible match in reader order wins, at whatever depth.
    for (size_t i = 1; i < items.size(); ++i)
        if (items[i].name == name && !(items[i].state & STATE_SYSTEM_INVISIBLE)) {
            out = items[i];
            return Ok();
        }
    return Err(L"no visible accessible child named " + name + L" in " + selector);
}

// ------------------------------------------------------------------------- reader events
// A thread of its own hooks the events (out of context, so they arrive through its message
// loop) and reads the object each one names at once, as a reader would.

CSectionLock g_eventsLock;
// Shared by the event thread, which adds lines, and the command thread, which takes them, so it is
// used under g_eventsLock. An empty string is a slot whose object is still being read.
std::vector<std::wstring> g_events;
// WM_QUIT is posted to the thread by this id, since the thread has no window to send a message to.
DWORD g_eventThreadId = 0;
HANDLE g_eventThread = nullptr;

// An event without a name here is still reported, as its number in hex.
std::wstring EventName(DWORD event) {
    switch (event) {
    case EVENT_OBJECT_FOCUS:
        return L"focus";
    case EVENT_OBJECT_STATECHANGE:
        return L"state";
    case EVENT_OBJECT_VALUECHANGE:
        return L"value";
    case EVENT_OBJECT_REORDER:
        return L"reorder";
    case EVENT_OBJECT_NAMECHANGE:
        return L"name";
    case EVENT_OBJECT_SHOW:
        return L"show";
    case EVENT_OBJECT_HIDE:
        return L"hide";
    case EVENT_SYSTEM_ALERT:
        return L"alert";
    default:
        return Hex(event);
    }
}

// Runs on the event thread, called from its message loop. It drops events of other windows,
// reserves a slot, reads the object and builds one tab-separated line: event, class, holder, and
// then the fields of AccLine.
void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND hWnd, LONG idObject, LONG idChild, DWORD, DWORD) {
    // The window's client object, or an object of its own (a page: positive ids).
    if ((idObject != OBJID_CLIENT && idObject <= 0) || !hWnd) return;
    // The hook covers all processes, so events from the whole desktop arrive here; the class test
    // drops the foreign ones before any accessible object is asked for.
    const std::wstring cls = ClassOf(hWnd);
    if (cls != kMainWindowClass && cls != kErrorClass && cls != kSuccessClass) return;
    // The slot is taken first: reading the object waits on a call that lets the next events in,
    // and they must not overtake this one.
    size_t slot;
    {
        // The inner block gives the lock back before the object is read. That read waits on
        // another process, and holding the lock meanwhile would make "events-take" wait with it.
        CSectionGuard lock(&g_eventsLock);
        slot = g_events.size();
        g_events.push_back(std::wstring());
    }
    std::wstring line = EventName(event) + L"\t" + cls;
    IAccessible* acc = nullptr;
    VARIANT child;
    ::VariantInit(&child);
    if (SUCCEEDED(::AccessibleObjectFromEvent(hWnd, static_cast<DWORD>(idObject), static_cast<DWORD>(idChild),
                                              &acc, &child)) &&
        acc) {
        // A child that is an object of its own comes back as that object with CHILDID_SELF, so
        // there is no separate holder to name and the field stays empty.
        const LONG id = child.vt == VT_I4 ? child.lVal : CHILDID_SELF;
        // What holds the control the event names: the object a reader finds it in.
        std::wstring holder;
        if (id != CHILDID_SELF) holder = DescribeChild(acc, CHILDID_SELF).name;
        AccItem item = DescribeChild(acc, id);
        // AccLine prints the id because the path is empty. The event's own idChild goes there,
        // since the resolved id can be 0.
        item.id = idChild;
        line += L"\t" + holder + L"\t" + AccLine(item);
        acc->Release();
    } else {
        // An object that may already be gone still gets a line, so the event itself is not lost
        // and its slot does not stay empty.
        line += L"\t\t" + Num(idChild) + L"\t(unreadable)";
    }
    ::VariantClear(&child);
    CSectionGuard lock(&g_eventsLock);
    if (slot < g_events.size()) g_events[slot] = line;
}

DWORD WINAPI EventThread(LPVOID ready) {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // An out-of-context hook calls back through the message loop of the thread that set it, so the
    // hook, the loop and the unhooking all belong in this function. Events of the driver's own
    // process are left out.
    HWINEVENTHOOK hook = ::SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, OnWinEvent, 0, 0,
                                           WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before "ready"
    ::SetEvent(static_cast<HANDLE>(ready));
    // WM_QUIT, posted by StopEvents, makes GetMessageW return 0 and ends the loop. Without a hook
    // the loop is skipped and the thread ends with code 1.
    while (hook && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    if (hook) ::UnhookWinEvent(hook);
    ::CoUninitialize();
    return hook ? 0 : 1;
}

Result StartEvents() {
    if (g_eventThread) return Err(L"events are already being collected");
    HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_eventThread = ::CreateThread(nullptr, 0, EventThread, ready, 0, &g_eventThreadId);
    // Waits up to 10 seconds for the thread to have called SetWinEventHook, so that the command is
    // not answered before the hooking has been tried and events of the next command are not
    // missed.
    if (g_eventThread) ::WaitForSingleObject(ready, 10000);
    ::CloseHandle(ready);
    DWORD code = STILL_ACTIVE;
    if (!g_eventThread || (::GetExitCodeThread(g_eventThread, &code) && code != STILL_ACTIVE))
        return Err(L"SetWinEventHook failed");
    return Ok();
}

Result StopEvents() {
    // Nothing to stop counts as success, so this can be called at the end in any case. Lines
    // already collected are kept and can still be fetched with "events-take".
    if (!g_eventThread) return Ok();
    ::PostThreadMessageW(g_eventThreadId, WM_QUIT, 0, 0);
    ::WaitForSingleObject(g_eventThread, 10000);
    ::CloseHandle(g_eventThread);
    g_eventThread = nullptr;
    return Ok();
}

// Events whose object is still being read stay for the next call.
Result TakeEvents() {
    CSectionGuard lock(&g_eventsLock);
    // Counts the finished lines at the front and stops at the first empty slot, which keeps the
    // order: of "a", "b", "", "d" only the first two are answered now.
    size_t done = 0;
    while (done < g_events.size() && !g_events[done].empty()) ++done;
    std::wstring out;
    for (size_t i = 0; i < done; ++i) out += (out.empty() ? L"" : L"\n") + g_events[i];
    g_events.erase(g_events.begin(), g_events.begin() + static_cast<std::ptrdiff_t>(done));
    return Ok(out);
}

// ------------------------------------------------------------------------- processes

struct ProcessInfo {
    DWORD pid;
    std::wstring exe;
};

std::vector<ProcessInfo> ListProcesses() {
    std::vector<ProcessInfo> out;
    HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // A failed snapshot looks the same as no processes, so "pids" then answers "ok" without a
    // result.
    if (snap == INVALID_HANDLE_VALUE) return out;
    PROCESSENTRY32W pe = {};
    // Process32FirstW fails unless the structure's size is set beforehand.
    pe.dwSize = sizeof pe;
    for (BOOL more = ::Process32FirstW(snap, &pe); more; more = ::Process32NextW(snap, &pe))
        out.push_back({pe.th32ProcessID, pe.szExeFile});
    ::CloseHandle(snap);
    return out;
}

// ------------------------------------------------------------------------- commands

DWORD TimeoutArg(const std::vector<std::wstring>& args, size_t index, DWORD fallback) {
    // A missing, malformed or negative number gives the fallback without an error: "wait-window
    // main abc" waits the default 10 seconds.
    long value = 0;
    if (index < args.size() && ParseInt(args[index], value) && value >= 0) return static_cast<DWORD>(value);
    return fallback;
}

// Maps a state name to one bit and says whether that bit must be clear. "hidden" is the visible
// bit with `negate` set, so one comparison in "wait-control" serves both senses. `known` is needed
// because the return value alone does not tell an unknown name apart.
LRESULT StateBitByName(const std::wstring& name, bool& negate, bool& known) {
    negate = false;
    known = true;
    if (name == L"exists") return CONTROL_STATE_EXISTS;
    if (name == L"visible") return CONTROL_STATE_VISIBLE;
    if (name == L"hidden") {
        negate = true;
        return CONTROL_STATE_VISIBLE;
    }
    if (name == L"enabled") return CONTROL_STATE_ENABLED;
    if (name == L"disabled") {
        negate = true;
        return CONTROL_STATE_ENABLED;
    }
    if (name == L"selected") return CONTROL_STATE_SELECTED;
    if (name == L"unselected") {
        negate = true;
        return CONTROL_STATE_SELECTED;
    }
    if (name == L"focused") return CONTROL_STATE_FOCUSED;
    known = false;
    return 0;
}

// Only printed, never parsed: a command added to Run has to be described here by hand.
const wchar_t kUsage[] =
    L"usage: uidriver COMMAND ARGS... | uidriver --stdin\n"
    L"  windows SEL                      list matching top-level windows (hidden ones too)\n"
    L"  zorder                           all visible top-level windows, front to back\n"
    L"  wait-window SEL [MS]             wait until a visible window SEL exists\n"
    L"  wait-no-window SEL [MS]          wait until no visible window SEL exists\n"
    L"  wait-gone SEL [MS]               wait until no window SEL exists at all\n"
    L"  state SEL NAME                   the control's state bits by name\n"
    L"  rect SEL NAME                    the control's screen rectangle\n"
    L"  wait-control SEL NAME STATE [MS] STATE: exists visible hidden enabled disabled\n"
    L"                                   selected unselected focused\n"
    L"  click SEL NAME                   click the control's centre with the mouse\n"
    L"  type SEL NAME TEXT               click the field, select all, type TEXT (may be empty)\n"
    L"  key CHORD                        press keys, e.g. Return, alt+F4, ctrl+a\n"
    L"  keys TEXT                        type TEXT into whatever holds the keyboard focus\n"
    L"  activate SEL                     make the window the foreground window\n"
    L"  move SEL X Y                     move the window's top-left corner to X,Y\n"
    L"  children SEL                     \"class: text\" of every child window, one a line\n"
    L"  text SEL NAME                    the control's text\n"
    L"  child-text SEL                   the text of the window's first edit child window\n"
    L"  pids EXE                         ids of the processes whose file name is EXE\n"
    L"  acc-tree SEL                     the window's accessible object and its children, one\n"
    L"                                   per line: path role name states value x,y,w,h; a\n"
    L"                                   child object's own children follow it (path 9/4)\n"
    L"  acc-find SEL NAME                the visible accessible child of that name\n"
    L"  acc-click SEL NAME               click the centre of that child with the mouse\n"
    L"  acc-focus SEL                    the child the window reports as focused\n"
    L"  events-start | events-take | events-stop\n"
    L"                                   collect the readers' events of the installer's\n"
    L"                                   windows: event class id role name states value rect,\n"
    L"                                   the object as read when the event arrived\n"
    L"  sleep MS\n"
    L"SEL: a window class or main, error, success, box; optionally SEL@PID\n";

// Carries out one command, for both the command line and --stdin. Each branch returns its own
// result; a command with too few arguments matches no branch and ends at the last line, together
// with unknown ones.
Result Run(const std::vector<std::wstring>& args) {
    if (args.empty()) return Err(L"no command");
    const std::wstring& cmd = args[0];
    // Counts the arguments after the command's name: need(2) is true for "click main ok", which
    // has three elements. Further arguments are ignored.
    auto need = [&](size_t n) { return args.size() >= n + 1; };

    if (cmd == L"windows" && need(1)) {
        Selector sel;
        if (!ParseSelector(args[1], sel)) return Err(L"bad window selector");
        std::wstring out;
        // No match is still "ok", with an empty result; hidden windows are included here.
        for (HWND hWnd : FindWindows(sel, false)) out += (out.empty() ? L"" : L"\n") + DescribeWindow(hWnd);
        return Ok(out);
    }
    if (cmd == L"zorder") {
        std::vector<HWND> all;
        ::EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&all));
        std::wstring out;
        for (HWND hWnd : all) out += (out.empty() ? L"" : L"\n") + DescribeWindow(hWnd);
        return Ok(out);
    }
    if ((cmd == L"wait-window" || cmd == L"wait-no-window" || cmd == L"wait-gone") && need(1)) {
        Selector sel;
        if (!ParseSelector(args[1], sel)) return Err(L"bad window selector");
        const bool wantPresent = cmd == L"wait-window";
        // "wait-gone" also counts hidden windows, so it is met later than "wait-no-window" when a
        // window is first hidden and then destroyed.
        const bool visibleOnly = cmd != L"wait-gone";
        HWND last = nullptr;
        const bool met = WaitFor(TimeoutArg(args, 2, 10000), [&] {
            last = FindOne(sel, visibleOnly);
            // One comparison serves all three commands: "wait-window" wants a window to be found,
            // and the other two want none.
            return (last != nullptr) == wantPresent;
        });
        if (!met) return Err(L"timeout waiting for " + cmd + L" " + args[1]);
        return Ok(wantPresent ? DescribeWindow(last) : std::wstring());
    }
    if (cmd == L"state" && need(2)) {
        Located loc;
        Result r = Locate(args[1], args[2], loc);
        if (!r.ok) return r;
        return Ok(StateNames(loc.state));
    }
    if (cmd == L"rect" && need(2)) {
        Located loc;
        Result r = Locate(args[1], args[2], loc);
        if (!r.ok) return r;
        return Ok(Num(loc.rect.left) + L"," + Num(loc.rect.top) + L"," + Num(loc.rect.right) + L"," +
                  Num(loc.rect.bottom));
    }
    if (cmd == L"wait-control" && need(3)) {
        bool negate = false, known = false;
        const LRESULT bit = StateBitByName(args[3], negate, known);
        if (!known) return Err(L"unknown state " + args[3]);
        Located loc;
        Result last = Err(L"");
        const bool met = WaitFor(TimeoutArg(args, 4, 10000), [&] {
            last = Locate(args[1], args[2], loc);
            // A control that cannot be found is not taken as hidden or disabled: the wait goes on,
            // and if the window has closed it ends in a timeout with that reason.
            if (!last.ok) return false;
            // For "hidden" on a control that is shown, true != true is false and the wait goes on;
            // once the visible bit is clear, false != true ends it.
            return ((loc.state & bit) != 0) != negate;
        });
        if (!met)
            return Err(L"timeout: " + args[2] + L" not " + args[3] +
                       (last.ok ? L" (state " + StateNames(loc.state) + L")" : L" (" + last.text + L")"));
        return Ok(StateNames(loc.state));
    }
    if (cmd == L"click" && need(2)) {
        Located loc;
        Result r = Locate(args[1], args[2], loc);
        if (!r.ok) return r;
        return ClickLocated(loc, args[2]);
    }
    if (cmd == L"type" && need(2)) {
        Located loc;
        Result r = Locate(args[1], args[2], loc);
        if (!r.ok) return r;
        r = ClickLocated(loc, args[2]);
        if (!r.ok) return r;
        // Select everything the field holds and type over it.
        PressChord(L"End");
        // From the end of the field this selects back to the beginning of the line, and Delete
        // empties it before the new text comes. The click before has given the field the focus
        // that these keys need.
        PressChord(L"shift+Home");
        PressChord(L"Delete");
        // A missing TEXT means an empty one, so the command then just clears the field.
        const std::wstring text = need(3) ? args[3] : std::wstring();
        r = TypeText(text);
        if (!r.ok) return r;
        // The keys are queued, not yet handled: wait until the field shows what was typed (a
        // busy machine can take seconds), so that the caller reads the result, not a race.
        // A field that never shows it is the caller's finding, read back with "text".
        const DWORD start = ::GetTickCount();
        std::wstring shown;
        while (!(QueryControlText(loc.hWnd, args[2].c_str(), shown) && shown == text) &&
               ::GetTickCount() - start < 10000)
            ::Sleep(20);
        return r;
    }
    // Whatever window holds the keyboard focus gets them: no click first.
    if (cmd == L"keys" && need(1)) return TypeText(args[1]);
    if (cmd == L"activate" && need(1)) {
        HWND hWnd = nullptr;
        Result r = FindVisible(args[1], hWnd);
        if (!r.ok) return r;
        // Windows limits which process may take the foreground, so this can be refused for a
        // window that exists and is visible.
        if (!::SetForegroundWindow(hWnd)) return Err(L"cannot bring " + args[1] + L" to the foreground");
        ::Sleep(200);
        return Ok();
    }
    if (cmd == L"children" && need(1)) {
        HWND hWnd = nullptr;
        Result r = FindVisible(args[1], hWnd);
        if (!r.ok) return r;
        std::vector<HWND> children;
        ::EnumChildWindows(hWnd, CollectChild, reinterpret_cast<LPARAM>(&children));
        std::wstring out;
        for (HWND child : children) {
            std::wstring text;
            // The result is not checked: a child that does not answer is still listed, by its
            // class and with an empty text.
            GetTextOf(child, text);
            out += (out.empty() ? L"" : L"\n") + ClassOf(child) + L": " + text;
        }
        return Ok(out);
    }
    if (cmd == L"move" && need(3)) {
        HWND hWnd = nullptr;
        Result r = FindVisible(args[1], hWnd);
        if (!r.ok) return r;
        long x = 0, y = 0;
        // Negative numbers are accepted, as a position on a monitor left of or above the primary
        // one needs them.
        if (!ParseInt(args[2], x) || !ParseInt(args[3], y)) return Err(L"bad position");
        ::SetWindowPos(hWnd, nullptr, static_cast<int>(x), static_cast<int>(y), 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ::Sleep(200);
        return Ok();
    }
    if (cmd == L"key" && need(1)) return PressChord(args[1]);
    if (cmd == L"text" && need(2)) {
        Located loc;
        Result r = Locate(args[1], args[2], loc);
        if (!r.ok) return r;
        return ReadControlText(loc, args[2]);
    }
    if (cmd == L"child-text" && need(1)) {
        Selector sel;
        if (!ParseSelector(args[1], sel)) return Err(L"bad window selector");
        HWND hWnd = FindOne(sel, true);
        if (!hWnd) return Err(L"no visible window " + args[1]);
        // Large enough to hold any ordinary desktop position, so that FindEditChild passes over
        // just the edits without area.
        RECT everywhere = {-100000, -100000, 100000, 100000};
        ChildSearch search{everywhere, nullptr};
        ::EnumChildWindows(hWnd, FindEditChild, reinterpret_cast<LPARAM>(&search));
        std::wstring text;
        if (!search.found || !GetTextOf(search.found, text)) return Err(L"no edit child in " + args[1]);
        return Ok(text);
    }
    if (cmd == L"pids" && need(1)) {
        std::wstring out;
        // File names are compared without regard to case and the ids are joined by blanks; no such
        // process gives "ok" with an empty result.
        for (const ProcessInfo& p : ListProcesses())
            if (_wcsicmp(p.exe.c_str(), args[1].c_str()) == 0) out += (out.empty() ? L"" : L" ") + Num(p.pid);
        return Ok(out);
    }
    if (cmd == L"acc-tree" && need(1)) {
        std::vector<AccItem> items;
        Result r = ReadAccTree(args[1], items);
        if (!r.ok) return r;
        std::wstring out;
        for (const AccItem& item : items) out += (out.empty() ? L"" : L"\n") + AccLine(item);
        return Ok(out);
    }
    if ((cmd == L"acc-find" || cmd == L"acc-click") && need(2)) {
        AccItem item;
        Result r = FindAccItem(args[1], args[2], item);
        if (!r.ok) return r;
        if (cmd == L"acc-find") return Ok(AccLine(item));
        Located loc;
        Selector sel;
        // The result needs no check, because FindAccItem has already parsed the same text
        // successfully.
        ParseSelector(args[1], sel);
        // The window is looked up again for the cover test in ClickLocated. If it has closed in
        // the meantime this is null, which no window at the point can match, so no click is sent.
        loc.hWnd = FindOne(sel, true);
        loc.rect = item.rect;
        // FindAccItem returns only items without the invisible state, so the bit that ClickLocated
        // asks for is set directly.
        loc.state = CONTROL_STATE_VISIBLE;
        return ClickLocated(loc, args[2]);
    }
    if (cmd == L"acc-focus" && need(1)) {
        std::vector<AccItem> items;
        IAccessible* acc = nullptr;
        // The root object is kept because the focus is asked of it after the tree has been read.
        // After an error there is nothing to release.
        Result r = ReadAccTree(args[1], items, &acc);
        if (!r.ok) return r;
        VARIANT focus;
        ::VariantInit(&focus);
        HRESULT hr = acc->get_accFocus(&focus);
        // The window names the focused control by its id wherever it is, as its events do.
        AccItem item;
        if (hr == S_OK && focus.vt == VT_I4) item = DescribeChild(acc, focus.lVal);
        acc->Release();
        if (hr != S_OK || focus.vt != VT_I4) return Ok(L"none");
        // The window named an id for which it gives no role, which is reported as an error and not
        // as an empty line.
        if (item.role == 0) return Err(L"focus on an unknown child " + Num(focus.lVal));
        return Ok(AccLine(item));
    }
    // The collected events live in this process, so these three commands are of use with --stdin;
    // started singly, the collecting ends with the command.
    if (cmd == L"events-start") return StartEvents();
    if (cmd == L"events-take") return TakeEvents();
    if (cmd == L"events-stop") return StopEvents();
    if (cmd == L"sleep" && need(1)) {
        ::Sleep(TimeoutArg(args, 1, 0));
        return Ok();
    }
    return Err(L"unknown command or missing arguments: " + cmd);
}

// A line with a tab is split at each tab and empty fields are kept, so a text may hold blanks and
// a trailing tab gives an empty last argument. Otherwise runs of blanks count as one separator:
// "click  main  ok" gives three fields. An empty line gives none.
std::vector<std::wstring> SplitLine(const std::wstring& line) {
    std::vector<std::wstring> out;
    const bool tabs = line.find(L'\t') != std::wstring::npos;
    std::wstring cur;
    bool have = false;
    for (wchar_t c : line) {
        const bool sep = tabs ? c == L'\t' : (c == L' ');
        if (sep) {
            // In blank mode `have` tells a finished word from a further blank, so no empty fields
            // arise there.
            if (tabs || have) out.push_back(cur);
            cur.clear();
            have = false;
        } else {
            cur += c;
            have = true;
        }
    }
    if (tabs || have) out.push_back(cur);
    return out;
}

// The blank after "ok" or "err" is written only when a text follows it.
void Answer(const Result& r) { WriteLine((r.ok ? L"ok" : L"err") + (r.text.empty() ? L"" : L" " + r.text)); }

int RunStdin() {
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    std::string pending;
    char buf[4096];
    for (;;) {
        size_t nl;
        // A read may end in the middle of a line or hold several, so `pending` collects bytes and
        // only complete lines are taken from it. Decoding waits for the whole line, which keeps a
        // UTF-8 character intact when two reads split it.
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::vector<std::wstring> args = SplitLine(FromUtf8(line));
            // A blank line is skipped without an answer, so a caller that counts replies must not
            // count those.
            if (args.empty()) continue;
            if (args[0] == L"quit") return 0;
            Answer(Run(args));
        }
        DWORD got = 0;
        // The end of the input and a broken pipe both end the program normally. What is left in
        // `pending` is not run, so the last command needs its line break too.
        if (!::ReadFile(in, buf, sizeof buf, &got, nullptr) || got == 0) return 0;
        pending.append(buf, got);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::vector<std::wstring> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == L"--help" || args[0] == L"-h") {
        const std::string usage = ToUtf8(kUsage);
        DWORD written = 0;
        ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), usage.data(), static_cast<DWORD>(usage.size()),
                    &written, nullptr);
        // Being started without a command is a usage error with code 2, while asking for the help
        // is a success.
        return args.empty() ? 2 : 0;
    }
    if (args[0] == L"--stdin") {
        const int rc = RunStdin();
        // Input may end while events are still being collected; this lets the thread remove its
        // hook before the process exits.
        StopEvents();
        return rc;
    }
    Result r = Run(args);
    Answer(r);
    // The exit code repeats the word in the answer, so a script can test a single command without
    // reading its output.
    return r.ok ? 0 : 1;
}
