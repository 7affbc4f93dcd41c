// Prints how long the toolkit takes to bring up and repaint a window the size of the
// installer's main window, next to a minimal Win32 window that paints one bitmap of the same
// size, measured in the same run. Output: "name: value" lines.
#include "BenchCommon.h"
#include "MessagePump.h"
#include "TestSkin.h"
#include "TestWindow.h"
#include <objbase.h>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Only the baseline window and its bitmap take this size; the toolkit window is created with zero
// width and height, so a change here does not reach it.
const int kWidth = 600, kHeight = 400;
// The median takes element size / 2 of the sorted series: the 8th smallest of 15 creations, the
// 31st smallest of 60 repaints.
const int kCreateRuns = 15, kPaintRuns = 60;

// The baseline: a plain window that blits one 600 x 400 bitmap on every paint.
struct Baseline {
    static HBITMAP bitmap;
    // Zero means "not painted yet". It must be reset before each creation, or the wait would end
    // at once on the previous window's time.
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
            // Stamped after EndPaint, so the blit call is included; later repaints leave the first
            // time alone.
            if (firstPaintDone == 0.0) firstPaintDone = bench::NowMs();
            return 0;
        }
        // Claims the background is erased: the blit covers the whole window, and a separate erase
        // would add to the timed paint.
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
    // Made from the screen's context, so the blit needs no colour conversion.
    Baseline::bitmap = ::CreateCompatibleBitmap(screen, kWidth, kHeight);
    ::ReleaseDC(nullptr, screen);
    std::vector<double> creates, repaints;
    for (int i = 0; i < kCreateRuns; ++i) {
        Baseline::firstPaintDone = 0.0;
        const double start = bench::NowMs();
        HWND hWnd = ::CreateWindowExW(0, wc.lpszClassName, L"baseline", WS_POPUP | WS_VISIBLE, 0, 0, kWidth,
                                      kHeight, nullptr, nullptr, wc.hInstance, nullptr);
        if (!PumpUntil([] { return Baseline::firstPaintDone != 0.0; }, 30000))
            bench::Fail("the plain window never painted");
        // Uses the time stamped in the window procedure, so delay in the pump's return is not
        // counted.
        creates.push_back(Baseline::firstPaintDone - start);
        // Repaints are timed on the last window only, once every creation sample is taken.
        if (i == kCreateRuns - 1) {
            for (int j = 0; j < kPaintRuns; ++j) {
                // InvalidateRect only marks the area; UpdateWindow then sends WM_PAINT straight to
                // the procedure and returns after it, so the interval holds one whole paint.
                const double t = bench::NowMs();
                ::InvalidateRect(hWnd, nullptr, FALSE);
                ::UpdateWindow(hWnd);
                repaints.push_back(bench::NowMs() - t);
            }
        }
        ::DestroyWindow(hWnd);
        PumpFor(5);
    }
    ::DeleteObject(Baseline::bitmap);
    create = bench::Median(creates);
    repaint = bench::Median(repaints);
}

void MeasureToolkit(double& create, double& repaint) {
    std::vector<double> creates, repaints;
    for (int i = 0; i < kCreateRuns; ++i) {
        CTestWindow wnd(L"sample.xml", L"ToolkitBenchWindow");
        double initAt = 0.0;
        // Set before Create, so that a notification sent during creation is caught too.
        wnd.m_onNotify = [&](TNotifyUI& msg) {
            if (msg.sType == kNotifyWindowInit) initAt = bench::NowMs();
        };
        const double start = bench::NowMs();
        wnd.Create(nullptr, L"toolkit", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, 0);
        if (!PumpUntil([&] { return initAt != 0.0; }, 30000))
            bench::Fail("the toolkit window never sent windowinit");
        // This sample ends at the notification, the baseline's after its first paint, so their
        // ratio compares two different end points.
        creates.push_back(initAt - start);
        if (i == kCreateRuns - 1) {
            // Lets messages still queued after the notification run before repaints are timed.
            PumpFor(50);
            for (int j = 0; j < kPaintRuns; ++j) {
                const double t = bench::NowMs();
                ::InvalidateRect(wnd.GetHWND(), nullptr, FALSE);
                ::UpdateWindow(wnd.GetHWND());
                repaints.push_back(bench::NowMs() - t);
            }
        }
        ::DestroyWindow(wnd.GetHWND());
        PumpFor(5);
    }
    create = bench::Median(creates);
    repaint = bench::Median(repaints);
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
    // Three decimals are a minimum: 0.0002 would round to 0.000, so Figure prints it with four.
    bench::Figure("toolkit_window_to_windowinit_ms", tkCreate, 3);
    bench::Figure("baseline_window_to_first_paint_ms", baseCreate, 3);
    // Toolkit over baseline: 30 ms against 10 ms prints 3.00.
    bench::Figure("toolkit_windowinit_ratio", bench::Ratio(tkCreate, baseCreate));
    bench::Figure("toolkit_full_repaint_ms", tkRepaint, 3);
    bench::Figure("baseline_full_repaint_ms", baseRepaint, 3);
    bench::Figure("toolkit_repaint_ratio", bench::Ratio(tkRepaint, baseRepaint));
    ::CoUninitialize();
    return 0;
}
