#include "WindowDriver.h"

#include <cstdio>
#include <vector>

#include "toolkit/window/ControlLocator.h"

bool WaitUntil(const std::function<bool()>& pred, DWORD timeoutMs) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    for (;;) {
        if (pred()) return true;
        if (::GetTickCount64() >= end) return false;
        ::Sleep(10);
    }
}

namespace {
struct FindRequest {
    const wchar_t* cls;
    const wchar_t* title;
    HWND except;
    HWND found;
};

BOOL CALLBACK FindProc(HWND hWnd, LPARAM lParam) {
    FindRequest* req = reinterpret_cast<FindRequest*>(lParam);
    if (hWnd == req->except) return TRUE;
    wchar_t cls[256] = {};
    ::GetClassNameW(hWnd, cls, 256);
    if (wcscmp(cls, req->cls) != 0) return TRUE;
    if (req->title) {
        wchar_t title[256] = {};
        ::GetWindowTextW(hWnd, title, 256);
        if (wcscmp(title, req->title) != 0) return TRUE;
    }
    req->found = hWnd;
    return FALSE;
}
}  // namespace

HWND FindTopWindow(const wchar_t* className, const wchar_t* title, HWND except) {
    FindRequest req = {className, title, except, nullptr};
    ::EnumWindows(&FindProc, reinterpret_cast<LPARAM>(&req));
    return req.found;
}

HWND WaitForTopWindow(const wchar_t* className, DWORD timeoutMs, const wchar_t* title, HWND except) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindTopWindow(className, title, except)) != nullptr; }, timeoutMs);
    return found;
}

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

LRESULT ControlState(HWND window, const wchar_t* name) {
    RECT rc = {};
    LRESULT state = 0;
    if (!QueryControlRect(window, name, rc, &state)) return 0;
    return state;
}

bool SaveScreenshot(const std::string& name) {
    // The X display is the host's: let the host's tools take the picture.
    const std::string dir = TEST_SCREENSHOT_DIR;
    // Wine hands a Unix program its own view of the environment: name every tool by path and
    // keep what the tools print beside the picture. xwd, not import: after import's capture
    // a restored window here no longer took the next click (seen with the hand-over test);
    // the price is that xwd draws a window lying wholly inside another one black.
    // A name may hold a folder of its own ("issue26/hc-black-page0_setup").
    const std::string file = dir + "/" + name;
    std::string command = "/bin/sh -c \"/bin/mkdir -p '" + file.substr(0, file.rfind('/')) + "' && /usr/bin/xwd -root -silent 2>'" + dir +
                          "/" + name + ".log' | /usr/bin/convert xwd:- '" + dir + "/" + name + ".png' 2>>'" +
                          dir + "/" + name + ".log'\"";
    // The exit code that Wine reports for a Unix program says nothing; the picture does.
    const std::string png = dir + "/" + name + ".png";
    const std::wstring winPng = L"Z:" + std::wstring(png.begin(), png.end());
    ::DeleteFileW(winPng.c_str());
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &info)) {
        std::fprintf(stderr, "screenshot %s: cannot start the shell (%lu)\n", name.c_str(), ::GetLastError());
        return false;
    }
    ::WaitForSingleObject(info.hProcess, 30000);
    ::CloseHandle(info.hProcess);
    ::CloseHandle(info.hThread);
    DWORD lastSize = 0;
    const bool ok = WaitUntil(
        [&] {
            WIN32_FILE_ATTRIBUTE_DATA data = {};
            if (!::GetFileAttributesExW(winPng.c_str(), GetFileExInfoStandard, &data)) return false;
            const bool settled = data.nFileSizeLow > 0 && data.nFileSizeLow == lastSize;
            lastSize = data.nFileSizeLow;
            if (!settled) ::Sleep(200);
            return settled;
        },
        10000);
    if (!ok) std::fprintf(stderr, "screenshot %s: no picture\n", name.c_str());
    return ok;
}

std::wstring ReadUtf16File(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::wstring();
    std::vector<char> bytes(::GetFileSize(file, nullptr));
    DWORD read = 0;
    if (!bytes.empty()) ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    ::CloseHandle(file);
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), read / 2);
    if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
    return text;
}
