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
#include "WindowDriver.h"
#include "install/ProductNames.h"
#include "support/ThreadManager.h"
#include "toolkit/window/ControlLocator.h"

#include <windows.h>
#include <objbase.h>
#include <oleacc.h>
#include <shellapi.h>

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

bool ParseSelector(const std::wstring& text, TWindowFilter& sel) {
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

// The front-most window of the selector; null when there is none.
HWND FindOne(TWindowFilter sel, bool visibleOnly) {
    sel.visibleOnly = visibleOnly;
    return FirstTopWindow(sel);
}

std::wstring DescribeWindow(HWND hWnd) {
    RECT rc = {};
    ::GetWindowRect(hWnd, &rc);
    std::wstring out = Hex(reinterpret_cast<ULONG_PTR>(hWnd)) + L" pid=" + Num(ProcessOf(hWnd)) + L" class=" +
                       ClassOf(hWnd) + L" visible=" + Num(::IsWindowVisible(hWnd) ? 1 : 0) + L" iconic=" +
                       Num(::IsIconic(hWnd) ? 1 : 0) + L" enabled=" + Num(::IsWindowEnabled(hWnd) ? 1 : 0) +
                       L" foreground=" + Num(::GetForegroundWindow() == hWnd ? 1 : 0) + L" topmost=" +
                       Num((::GetWindowLongPtrW(hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST) ? 1 : 0) + L" rect=" +
                       Num(rc.left) + L"," + Num(rc.top) + L"," + Num(rc.right) + L"," + Num(rc.bottom) +
                       L" title=" + TitleOf(hWnd);
    return out;
}

std::wstring DescribeWindows(const std::vector<HWND>& windows) {
    std::wstring out;
    for (HWND hWnd : windows) out += (out.empty() ? L"" : L"\n") + DescribeWindow(hWnd);
    return out;
}

// The one visible top-level window a selector names.
Result FindVisible(const std::wstring& selector, HWND& hWnd) {
    TWindowFilter sel;
    if (!ParseSelector(selector, sel)) return Err(L"bad window selector");
    hWnd = FindOne(sel, true);
    if (!hWnd) return Err(L"no visible window " + selector);
    return Ok();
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
    TWindowFilter sel;
    if (!ParseSelector(selector, sel)) return Err(L"bad window selector: " + selector);
    sel.visibleOnly = true;
    std::vector<HWND> windows = TopWindows(sel);
    if (windows.empty()) return Err(L"no visible window " + selector);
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

// Clicks the centre of a located control after checking that a user could reach it there:
// the control is visible and enabled and no other window covers that point.
Result ClickLocated(const Located& loc, const std::wstring& name) {
    if (!(loc.state & CONTROL_STATE_VISIBLE)) return Err(name + L" is not visible");
    const POINT at = {(loc.rect.left + loc.rect.right) / 2, (loc.rect.top + loc.rect.bottom) / 2};
    std::wstring coveredBy;
    if (!ClickAtPoint(loc.hWnd, at, coveredBy))
        return Err(name + L" is covered by " + (coveredBy.empty() ? L"nothing" : coveredBy));
    return Ok(Num(at.x) + L"," + Num(at.y));
}

Result Press(const std::wstring& chord) {
    std::wstring unknown;
    if (!PressChord(chord, unknown)) return Err(L"unknown key: " + unknown);
    return Ok();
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

Result ReadAccTree(const std::wstring& selector, std::vector<AccItem>& items, IAccessible** keep = nullptr) {
    TWindowFilter sel;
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

// ------------------------------------------------------------------------- commands

typedef std::vector<std::wstring> Args;  // the command's name first

DWORD TimeoutArg(const Args& args, size_t index, DWORD fallback) {
    long value = 0;
    if (index < args.size() && ParseInt(args[index], value) && value >= 0) return static_cast<DWORD>(value);
    return fallback;
}

// Commands on a window: the front-most visible window of the selector a[1].
template <Result (*Command)(const Args&, HWND)>
Result OnWindow(const Args& a) {
    HWND hWnd = nullptr;
    Result r = FindVisible(a[1], hWnd);
    return r.ok ? Command(a, hWnd) : r;
}

// Commands on a control: the control a[2] in the visible windows of the selector a[1].
template <Result (*Command)(const Args&, const Located&)>
Result OnControl(const Args& a) {
    Located loc;
    Result r = Locate(a[1], a[2], loc);
    return r.ok ? Command(a, loc) : r;
}

Result ListWindows(const Args& a) {
    TWindowFilter sel;
    if (!ParseSelector(a[1], sel)) return Err(L"bad window selector");
    return Ok(DescribeWindows(TopWindows(sel)));
}

Result ZOrder(const Args&) {
    TWindowFilter visible;
    visible.visibleOnly = true;
    return Ok(DescribeWindows(TopWindows(visible)));
}

// Waits until a window of the selector is there (wantPresent) or is not, counting only
// visible ones or every one.
Result WaitWindow(const Args& a, bool wantPresent, bool visibleOnly) {
    TWindowFilter sel;
    if (!ParseSelector(a[1], sel)) return Err(L"bad window selector");
    HWND last = nullptr;
    const bool met = WaitUntil(
        [&] {
            last = FindOne(sel, visibleOnly);
            return (last != nullptr) == wantPresent;
        },
        TimeoutArg(a, 2, 10000), 50);
    if (!met) return Err(L"timeout waiting for " + a[0] + L" " + a[1]);
    return Ok(wantPresent ? DescribeWindow(last) : std::wstring());
}
Result WaitForWindow(const Args& a) { return WaitWindow(a, true, true); }
Result WaitNoWindow(const Args& a) { return WaitWindow(a, false, true); }
Result WaitGone(const Args& a) { return WaitWindow(a, false, false); }

Result State(const Args&, const Located& loc) { return Ok(ControlStateNames(loc.state)); }

Result Rect(const Args&, const Located& loc) {
    return Ok(Num(loc.rect.left) + L"," + Num(loc.rect.top) + L"," + Num(loc.rect.right) + L"," +
              Num(loc.rect.bottom));
}

Result WaitControl(const Args& a) {
    LRESULT bit = 0;
    bool negate = false;
    if (!ControlStateByName(a[3], bit, negate)) return Err(L"unknown state " + a[3]);
    Located loc;
    Result last = Err(L"");
    const bool met = WaitUntil(
        [&] {
            last = Locate(a[1], a[2], loc);
            if (!last.ok) return false;
            return ((loc.state & bit) != 0) != negate;
        },
        TimeoutArg(a, 4, 10000), 50);
    if (!met)
        return Err(L"timeout: " + a[2] + L" not " + a[3] +
                   (last.ok ? L" (state " + ControlStateNames(loc.state) + L")" : L" (" + last.text + L")"));
    return Ok(ControlStateNames(loc.state));
}

Result Click(const Args& a, const Located& loc) { return ClickLocated(loc, a[2]); }

Result Type(const Args& a, const Located& loc) {
    Result r = ClickLocated(loc, a[2]);
    if (!r.ok) return r;
    // Select everything the field holds and type over it.
    Press(L"End");
    Press(L"shift+Home");
    Press(L"Delete");
    const std::wstring text = a.size() > 3 ? a[3] : std::wstring();
    TypeText(text);
    // The keys are queued, not yet handled: wait until the field shows what was typed (a
    // busy machine can take seconds), so that the caller reads the result, not a race.
    // A field that never shows it is the caller's finding, read back with "text".
    std::wstring shown;
    WaitUntil([&] { return QueryControlText(loc.hWnd, a[2].c_str(), shown) && shown == text; }, 10000, 20);
    return Ok();
}

Result Key(const Args& a) { return Press(a[1]); }

// Whatever window holds the keyboard focus gets them: no click first.
Result Keys(const Args& a) {
    TypeText(a[1]);
    return Ok();
}

Result Activate(const Args& a, HWND hWnd) {
    if (!::SetForegroundWindow(hWnd)) return Err(L"cannot bring " + a[1] + L" to the foreground");
    ::Sleep(200);
    return Ok();
}

Result Move(const Args& a, HWND hWnd) {
    long x = 0, y = 0;
    if (!ParseInt(a[2], x) || !ParseInt(a[3], y)) return Err(L"bad position");
    ::SetWindowPos(hWnd, nullptr, static_cast<int>(x), static_cast<int>(y), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::Sleep(200);
    return Ok();
}

Result Children(const Args&, HWND hWnd) {
    std::wstring out;
    for (HWND child : ChildWindows(hWnd)) {
        std::wstring text;
        ReadWindowText(child, text);
        out += (out.empty() ? L"" : L"\n") + ClassOf(child) + L": " + text;
    }
    return Ok(out);
}

// A control's text as the toolkit holds it; for an edit field, the text of its native window.
Result Text(const Args& a, const Located& loc) {
    std::wstring text;
    if (!QueryControlText(loc.hWnd, a[2].c_str(), text)) return Err(L"cannot read the text of " + a[2]);
    return Ok(text);
}

// The first native edit child window of a window (the demo product shows its command line in
// one).
Result ChildText(const Args& a, HWND hWnd) {
    HWND edit = FindChildWindow(hWnd, L"Edit");
    std::wstring text;
    if (!edit || !ReadWindowText(edit, text)) return Err(L"no edit child in " + a[1]);
    return Ok(text);
}

Result Pids(const Args& a) {
    std::wstring out;
    for (const TProcessEntry& p : ListProcesses())
        if (_wcsicmp(p.exe.c_str(), a[1].c_str()) == 0) out += (out.empty() ? L"" : L" ") + Num(p.pid);
    return Ok(out);
}

Result AccTree(const Args& a) {
    std::vector<AccItem> items;
    Result r = ReadAccTree(a[1], items);
    if (!r.ok) return r;
    std::wstring out;
    for (const AccItem& item : items) out += (out.empty() ? L"" : L"\n") + AccLine(item);
    return Ok(out);
}

Result AccFind(const Args& a) {
    AccItem item;
    Result r = FindAccItem(a[1], a[2], item);
    if (!r.ok) return r;
    return Ok(AccLine(item));
}

Result AccClick(const Args& a) {
    AccItem item;
    Result r = FindAccItem(a[1], a[2], item);
    if (!r.ok) return r;
    Located loc;
    TWindowFilter sel;
    ParseSelector(a[1], sel);
    loc.hWnd = FindOne(sel, true);
    loc.rect = item.rect;
    loc.state = CONTROL_STATE_VISIBLE;
    return ClickLocated(loc, a[2]);
}

Result AccFocus(const Args& a) {
    std::vector<AccItem> items;
    IAccessible* acc = nullptr;
    Result r = ReadAccTree(a[1], items, &acc);
    if (!r.ok) return r;
    VARIANT focus;
    ::VariantInit(&focus);
    HRESULT hr = acc->get_accFocus(&focus);
    // The window names the focused control by its id wherever it is, as its events do.
    AccItem item;
    if (hr == S_OK && focus.vt == VT_I4) item = DescribeChild(acc, focus.lVal);
    acc->Release();
    if (hr != S_OK || focus.vt != VT_I4) return Ok(L"none");
    if (item.role == 0) return Err(L"focus on an unknown child " + Num(focus.lVal));
    return Ok(AccLine(item));
}

Result EventsStart(const Args&) { return StartEvents(); }
Result EventsTake(const Args&) { return TakeEvents(); }
Result EventsStop(const Args&) { return StopEvents(); }

Result SleepFor(const Args& a) {
    ::Sleep(TimeoutArg(a, 1, 0));
    return Ok();
}

// The commands in the order of the usage text, which is made from them. A command whose help
// is null shares the line of the one before it.
const struct {
    const wchar_t* name;
    const wchar_t* args;  // as the usage shows them
    size_t needs;         // arguments that must be given
    Result (*run)(const Args&);
    const wchar_t* help;  // the lines after the first go to the help column too
} kCommands[] = {
    {L"windows", L"SEL", 1, ListWindows, L"list matching top-level windows (hidden ones too)"},
    {L"zorder", L"", 0, ZOrder, L"all visible top-level windows, front to back"},
    {L"wait-window", L"SEL [MS]", 1, WaitForWindow, L"wait until a visible window SEL exists"},
    {L"wait-no-window", L"SEL [MS]", 1, WaitNoWindow, L"wait until no visible window SEL exists"},
    {L"wait-gone", L"SEL [MS]", 1, WaitGone, L"wait until no window SEL exists at all"},
    {L"state", L"SEL NAME", 2, OnControl<State>, L"the control's state bits by name"},
    {L"rect", L"SEL NAME", 2, OnControl<Rect>, L"the control's screen rectangle"},
    {L"wait-control", L"SEL NAME STATE [MS]", 3, WaitControl,
     L"STATE: exists visible hidden enabled disabled\nselected unselected focused"},
    {L"click", L"SEL NAME", 2, OnControl<Click>, L"click the control's centre with the mouse"},
    {L"type", L"SEL NAME TEXT", 2, OnControl<Type>, L"click the field, select all, type TEXT (may be empty)"},
    {L"key", L"CHORD", 1, Key, L"press keys, e.g. Return, alt+F4, ctrl+a"},
    {L"keys", L"TEXT", 1, Keys, L"type TEXT into whatever holds the keyboard focus"},
    {L"activate", L"SEL", 1, OnWindow<Activate>, L"make the window the foreground window"},
    {L"move", L"SEL X Y", 3, OnWindow<Move>, L"move the window's top-left corner to X,Y"},
    {L"children", L"SEL", 1, OnWindow<Children>, L"\"class: text\" of every child window, one a line"},
    {L"text", L"SEL NAME", 2, OnControl<Text>, L"the control's text"},
    {L"child-text", L"SEL", 1, OnWindow<ChildText>, L"the text of the window's first edit child window"},
    {L"pids", L"EXE", 1, Pids, L"ids of the processes whose file name is EXE"},
    {L"acc-tree", L"SEL", 1, AccTree,
     L"the window's accessible object and its children, one\nper line: path role name states value x,y,w,h; "
     L"a\n"
     L"child object's own children follow it (path 9/4)"},
    {L"acc-find", L"SEL NAME", 2, AccFind, L"the visible accessible child of that name"},
    {L"acc-click", L"SEL NAME", 2, AccClick, L"click the centre of that child with the mouse"},
    {L"acc-focus", L"SEL", 1, AccFocus, L"the child the window reports as focused"},
    {L"events-start", L"", 0, EventsStart,
     L"collect the readers' events of the installer's\nwindows: event class id role name states value rect,\n"
     L"the object as read when the event arrived"},
    {L"events-take", L"", 0, EventsTake, nullptr},
    {L"events-stop", L"", 0, EventsStop, nullptr},
    {L"sleep", L"MS", 1, SleepFor, L""},
};

// The usage text: each command's name and arguments, its help in a column of its own (on the
// next line when they reach into it).
std::wstring Usage() {
    const size_t column = 35;
    const std::wstring indent(column, L' ');
    std::wstring out = L"usage: uidriver COMMAND ARGS... | uidriver --stdin\n";
    const size_t count = sizeof kCommands / sizeof kCommands[0];
    for (size_t i = 0; i < count; ++i) {
        std::wstring line = L"  " + std::wstring(kCommands[i].name);
        if (*kCommands[i].args) line += L" " + std::wstring(kCommands[i].args);
        const wchar_t* help = kCommands[i].help;
        for (; i + 1 < count && !kCommands[i + 1].help; ++i)
            line += L" | " + std::wstring(kCommands[i + 1].name);
        std::wstring lines = help;
        for (size_t nl = lines.find(L'\n'); nl != std::wstring::npos; nl = lines.find(L'\n', nl + 1 + column))
            lines.insert(nl + 1, indent);
        if (lines.empty())
            out += line;
        else if (line.size() < column)
            out += line + std::wstring(column - line.size(), L' ') + lines;
        else
            out += line + L"\n" + indent + lines;
        out += L"\n";
    }
    return out + L"SEL: a window class or main, error, success, box; optionally SEL@PID\n";
}

Result Run(const Args& args) {
    if (args.empty()) return Err(L"no command");
    for (const auto& command : kCommands)
        if (args[0] == command.name && args.size() > command.needs) return command.run(args);
    return Err(L"unknown command or missing arguments: " + args[0]);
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
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            Args args = SplitLine(FromUtf8(line));
            if (args.empty()) continue;
            if (args[0] == L"quit") return 0;
            Answer(Run(args));
        }
        DWORD got = 0;
        if (!::ReadFile(in, buf, sizeof buf, &got, nullptr) || got == 0) return 0;
        pending.append(buf, got);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::vector<std::wstring> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == L"--help" || args[0] == L"-h") {
        const std::string usage = ToUtf8(Usage());
        DWORD written = 0;
        ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), usage.data(), static_cast<DWORD>(usage.size()),
                    &written, nullptr);
        return args.empty() ? 2 : 0;
    }
    if (args[0] == L"--stdin") {
        const int rc = RunStdin();
        StopEvents();
        return rc;
    }
    Result r = Run(args);
    Answer(r);
    return r.ok ? 0 : 1;
}
