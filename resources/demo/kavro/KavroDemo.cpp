// The demo product's main program: one window that shows the arguments it was started with,
// so that whoever drives the installer can see how the product was launched.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

const wchar_t kClassName[] = L"KavroDemoWnd";
const wchar_t kTitle[] = L"Kavro加速器";
// Child id of the text field; WM_SIZE finds the field again by it, so no window handle is stored.
const int kTextId = 100;

// Null when the font could not be created; the field then keeps its default font.
HFONT g_hFont = nullptr;

std::wstring DescribeCommandLine() {
    std::wstring text = L"Kavro加速器（演示程序）\r\n\r\n启动参数：\r\n";
    int argc = 0;
    // The strings and the pointer array share one allocation, so a single LocalFree releases both.
    // argv[0] is the program itself, which is why the list starts at 1 and an argc of 1 counts as
    // no arguments.
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv != nullptr) {
        if (argc <= 1) text += L"  （无）\r\n";
        for (int i = 1; i < argc; ++i) {
            text += L"  ";
            text += argv[i];
            text += L"\r\n";
        }
        LocalFree(argv);
    }
    // The raw line keeps the quotes and spacing that the split drops, and it is shown even when
    // the split failed.
    text += L"\r\n完整命令行：\r\n  ";
    text += GetCommandLineW();
    return text;
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: {
        // Created with no size; the WM_SIZE that arrives when the window is shown gives it one.
        HWND edit = CreateWindowExW(0, L"EDIT", DescribeCommandLine().c_str(),
                                    WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 0,
                                    0, 0, hwnd, reinterpret_cast<HMENU>(kTextId),
                                    reinterpret_cast<LPCREATESTRUCTW>(lParam)->hInstance, nullptr);
        if (g_hFont != nullptr) SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(g_hFont), TRUE);
        return 0;
    }
    case WM_SIZE: {
        RECT rc;
        GetClientRect(hwnd, &rc);
        // Leaves a 16-pixel margin on each side: a client area 500 wide gives a field 468 wide.
        MoveWindow(GetDlgItem(hwnd, kTextId), 16, 16, rc.right - 32, rc.bottom - 32, TRUE);
        return 0;
    }
    // A read-only edit control asks for its colours with this message, not WM_CTLCOLOREDIT. The
    // stock brush needs no deleting.
    case WM_CTLCOLORSTATIC:
        // The read-only field keeps the window's white background.
        SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, PWSTR, int nCmdShow) {
    // Must come before the window is created, since WM_CREATE hands the font to the field. The
    // negative height asks for 16-pixel characters rather than 16-pixel cells.
    g_hFont = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"微软雅黑");

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIconW(hInstance, MAKEINTRESOURCEW(101));
    wc.hIconSm =
        static_cast<HICON>(LoadImageW(hInstance, MAKEINTRESOURCEW(101), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc)) return 1;

    HWND hwnd = CreateWindowExW(0, kClassName, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 560,
                                320, nullptr, nullptr, hInstance, nullptr);
    if (hwnd == nullptr) return 1;
    ShowWindow(hwnd, nCmdShow);
    UpdateWindow(hwnd);

    MSG msg;
    // Stops on WM_QUIT (0) and also on an error (-1), which a plain non-zero test would take for a
    // message.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (g_hFont != nullptr) DeleteObject(g_hFont);
    return static_cast<int>(msg.wParam);
}
