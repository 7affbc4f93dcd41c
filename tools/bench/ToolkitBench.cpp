// Prints how long the toolkit takes to bring up and repaint a window the size of the
// installer's main window, next to a minimal Win32 window that paints one bitmap of the same
// size, measured in the same run. Output: "name: value" lines.
#include "MessagePump.h"
#include "TestSkin.h"
#include "TestWindow.h"
#include <objbase.h>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int kWidth = 600, kHeight = 400;
const int kCreateRuns = 15, kPaintRuns = 60;

double Now() {
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(freq.QuadPart);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The baseline: a plain window that blits one 600 x 400 bitmap on every paint.
struct Baseline {
    static HBITMAP bitmap;
    static double firstPaintDone;
    static LRESULT CALLBACK Proc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_PAINT) {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(hWnd, &ps);
            HDC mem = ::CreateCompatibleDC(dc);
            HGDIOBJ old = ::SelectObject(mem, bitmap);
            ::BitBlt(dc, 0, 0, kWidth, kHeight, mem, 0, 0, SRCCOPY);
            ::SelectObject(mem, old);
            ::DeleteDC(mem);
            ::EndPaint(hWnd, &ps);
            if (firstPaintDone == 0.0) firstPaintDone = Now();
            return 0;
        }
        if (msg == WM_ERASEBKGND) return 1;
        return ::DefWindowProcW(hWnd, msg, wParam, lParam);
    }
};
HBITMAP Baseline::bitmap = nullptr;
double Baseline::firstPaintDone = 0.0;

void MeasureBaseline(double& create, double& repaint) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Baseline::Proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"ToolkitBenchBaseline";
    ::RegisterClassW(&wc);
    HDC screen = ::GetDC(nullptr);
    Baseline::bitmap = ::CreateCompatibleBitmap(screen, kWidth, kHeight);
    ::ReleaseDC(nullptr, screen);
    std::vector<double> creates, repaints;
    for (int i = 0; i < kCreateRuns; ++i) {
        Baseline::firstPaintDone = 0.0;
        const double start = Now();
        HWND hWnd = ::CreateWindowExW(0, wc.lpszClassName, L"baseline", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                                      nullptr, nullptr, wc.hInstance, nullptr);
        PumpUntil([] { return Baseline::firstPaintDone != 0.0; }, 5000);
        creates.push_back(Baseline::firstPaintDone - start);
        if (i == kCreateRuns - 1) {
            for (int j = 0; j < kPaintRuns; ++j) {
                const double t = Now();
                ::InvalidateRect(hWnd, nullptr, FALSE);
                ::UpdateWindow(hWnd);
                repaints.push_back(Now() - t);
            }
        }
        ::DestroyWindow(hWnd);
        PumpFor(5);
    }
    ::DeleteObject(Baseline::bitmap);
    create = Median(creates);
    repaint = Median(repaints);
}

void MeasureToolkit(double& create, double& repaint) {
    std::vector<double> creates, repaints;
    for (int i = 0; i < kCreateRuns; ++i) {
        CTestWindow wnd(L"sample.xml", L"ToolkitBenchWindow");
        double initAt = 0.0;
        wnd.m_onNotify = [&](TNotifyUI& msg) {
            if (msg.sType == L"windowinit") initAt = Now();
        };
        const double start = Now();
        wnd.Create(nullptr, L"toolkit", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, 0);
        PumpUntil([&] { return initAt != 0.0; }, 5000);
        creates.push_back(initAt - start);
        if (i == kCreateRuns - 1) {
            PumpFor(50);
            for (int j = 0; j < kPaintRuns; ++j) {
                const double t = Now();
                ::InvalidateRect(wnd.GetHWND(), nullptr, FALSE);
                ::UpdateWindow(wnd.GetHWND());
                repaints.push_back(Now() - t);
            }
        }
        ::DestroyWindow(wnd.GetHWND());
        PumpFor(5);
    }
    create = Median(creates);
    repaint = Median(repaints);
}

}  // namespace

int main() {
    ::CoInitialize(nullptr);
    if (!UseTestSkin()) {
        std::fprintf(stderr, "toolkit_bench: the test skin cannot be opened\n");
        return 1;
    }
    double tkCreate = 0, tkRepaint = 0, baseCreate = 0, baseRepaint = 0;
    MeasureBaseline(baseCreate, baseRepaint);
    MeasureToolkit(tkCreate, tkRepaint);
    std::printf("toolkit_window_to_windowinit_ms: %.3f\n", tkCreate);
    std::printf("baseline_window_to_first_paint_ms: %.3f\n", baseCreate);
    std::printf("toolkit_windowinit_ratio: %.2f\n", baseCreate > 0 ? tkCreate / baseCreate : 0.0);
    std::printf("toolkit_full_repaint_ms: %.3f\n", tkRepaint);
    std::printf("baseline_full_repaint_ms: %.3f\n", baseRepaint);
    std::printf("toolkit_repaint_ratio: %.2f\n", baseRepaint > 0 ? tkRepaint / baseRepaint : 0.0);
    ::CoUninitialize();
    return 0;
}
