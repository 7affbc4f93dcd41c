// bench-floor WIDTH HEIGHT [--with-libraries]
// The start-up floor: the least a Win32 program does to show a frameless window of the
// installer's size and paint one bitmap in it. It answers the toolkit's locator query for
// "path_edit" once its first paint has drawn the bitmap. The installer's window runs
// "windowinit" when its first paint arrives (before drawing), so the floor's point is, if
// anything, a little later, and one launcher times both with one clock.
// With --with-libraries it first loads and starts the system libraries that the installer's
// window needs (COM, the shell, XmlLite, WIC, common controls), which tells the
// platform's share of the installer's start-up from its own.
#include <windows.h>
#include <commctrl.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "BenchCommon.h"
#include "toolkit/images/PaintBuffer.h"
#include "toolkit/window/ControlLocator.h"

namespace {

const wchar_t kClassName[] = L"BenchFloorWnd";

struct FloorWindow {
    int width = 600;
    int height = 400;
    HBITMAP bitmap = nullptr;
    bool ready = false;
    UINT locatorMessage = 0;
};
FloorWindow g_floor;

// One 32-bit bitmap of the window's size with a gradient, drawn once.
HBITMAP MakeBitmap(int width, int height) {
    void* bits = nullptr;
    HBITMAP bmp = CreateTopDownDib(nullptr, width, height, &bits);
    if (!bmp) return nullptr;
    DWORD* px = static_cast<DWORD*>(bits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            px[y * width + x] =
                0xFF000000u | (DWORD(x * 255 / width) << 16) | (DWORD(y * 255 / height) << 8) | 0x80u;
    return bmp;
}

bool IsPathEditAtom(WPARAM atom) {
    wchar_t name[64] = {};
    if (!::GlobalGetAtomNameW(static_cast<ATOM>(atom), name, 64)) return false;
    return std::wcscmp(name, L"path_edit") == 0;
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == g_floor.locatorMessage && g_floor.locatorMessage != 0) {
        if (!g_floor.ready || !IsPathEditAtom(wParam)) return 0;
        if (lParam == CONTROL_QUERY_STATE) return CONTROL_STATE_EXISTS | CONTROL_STATE_VISIBLE;
        return 0;
    }
    switch (msg) {
    case WM_CREATE:
        g_floor.bitmap = MakeBitmap(g_floor.width, g_floor.height);
        return g_floor.bitmap ? 0 : -1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(hwnd, &ps);
        HDC mem = ::CreateCompatibleDC(dc);
        HGDIOBJ old = ::SelectObject(mem, g_floor.bitmap);
        ::BitBlt(dc, 0, 0, g_floor.width, g_floor.height, mem, 0, 0, SRCCOPY);
        ::SelectObject(mem, old);
        ::DeleteDC(mem);
        ::EndPaint(hwnd, &ps);
        g_floor.ready = true;
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

template <class Fn>
Fn Proc(const wchar_t* library, const char* name) {
    HMODULE module = ::LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

// What the installer does with the system before its first window: COM, the shell's and the
// toolkit's libraries, the image factory, the common controls. Returns false if one is missing.
bool StartSystemLibraries() {
    typedef HRESULT(WINAPI * CoInitializeFn)(void*);
    typedef HRESULT(WINAPI * CreateXmlReaderFn)(REFIID, void**, void*);
    typedef HRESULT(WINAPI * CreateFactoryFn)(UINT, void**);
    typedef BOOL(WINAPI * InitControlsFn)(const INITCOMMONCONTROLSEX*);
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
    auto coInit = Proc<CoInitializeFn>(L"ole32.dll", "CoInitialize");
    auto xml = Proc<CreateXmlReaderFn>(L"xmllite.dll", "CreateXmlReader");
    auto wic = Proc<CreateFactoryFn>(L"windowscodecs.dll", "WICCreateImagingFactory_Proxy");
    auto initControls = Proc<InitControlsFn>(L"comctl32.dll", "InitCommonControlsEx");
    const bool shell = Proc<FARPROC>(L"shell32.dll", "SHGetFolderPathW") &&
                       Proc<FARPROC>(L"shlwapi.dll", "PathFileExistsW");
    if (!coInit || !xml || !wic || !initControls || !shell) return false;
    coInit(nullptr);
    void* factory = nullptr;
    if (FAILED(wic(WINCODEC_SDK_VERSION, &factory)) || !factory) return false;
    initControls(&controls);
    return true;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
    int width = 0, height = 0;
    if (commandLine && std::swscanf(commandLine, L"%d %d", &width, &height) == 2) {
        g_floor.width = std::max(1, width);
        g_floor.height = std::max(1, height);
    }
    if (commandLine && std::wcsstr(commandLine, L"--with-libraries") && !StartSystemLibraries()) return 1;
    g_floor.locatorMessage = ::RegisterWindowMessageW(kControlLocatorMessageName);

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    if (!::RegisterClassExW(&wc)) return 1;

    const int x = (::GetSystemMetrics(SM_CXSCREEN) - g_floor.width) / 2;
    const int y = (::GetSystemMetrics(SM_CYSCREEN) - g_floor.height) / 2;
    HWND hwnd = ::CreateWindowExW(0, kClassName, L"bench-floor", WS_POPUP | WS_VISIBLE, x, y, g_floor.width,
                                  g_floor.height, nullptr, nullptr, instance, nullptr);
    if (!hwnd) return 1;

    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    if (g_floor.bitmap) ::DeleteObject(g_floor.bitmap);
    return 0;
}
