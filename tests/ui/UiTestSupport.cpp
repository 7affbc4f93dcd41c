/*
 * Gets UI tests from a skin archive on disk to a running main window that a second thread can
 * drive. InitSkinForTests hands the archive to the toolkit, from which windows are then built.
 * RunMainWindow keeps the window and its message loop on the calling thread and runs the test's
 * script on a driver thread. The script reaches window state through CUiThreadInvoker, whose sent
 * message carries a function over to the window's thread, as WaitForPathField does on each poll.
 */
#include "UiTestSupport.h"

#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "TestThread.h"
#include "SkinConfig.h"
#include "toolkit/Toolkit.h"
#include "ui/MainWnd.h"
#include "ui/SkinCheck.h"
#include "ui/WindowLayouts.h"

// The pointer is converted to CWindowWnd* before it becomes void*, so a caller must cast it back
// to CWindowWnd* before going to a derived class. Null when the user data is zero.
void* WindowObjectOf(HWND window) {
    // The toolkit keeps the object of each of its windows in the window's user data.
    return reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

void InitSkinForTests() {
    static bool done = false;
    if (done) return;
    // Set before the work, so a failed load is reported once and not tried again.
    done = true;
    ::CoInitialize(nullptr);
    CPaintManagerUI::SetInstance(::GetModuleHandleW(nullptr));
    std::ifstream in(TEST_SKIN_ZIP, std::ios::binary);
    // Static, so the bytes handed to the toolkit stay in place until the process ends.
    static std::vector<unsigned char> skin((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    // A file that can't be opened also ends up here, as an empty vector.
    if (skin.empty() || !CPaintManagerUI::SetResourceZip(skin.data(), static_cast<unsigned>(skin.size()),
                                                         SKIN_PASSWORD_TEXT)) {
        std::fprintf(stderr, "cannot open the skin archive %s\n", TEST_SKIN_ZIP);
    }
}

std::string LayoutFaults(const wchar_t* layout) {
    std::wstring text;
    for (const TLayoutProblem& problem : CheckSkinLayout(layout))
        text += std::wstring(layout) + L":" + (problem.line ? std::to_wstring(problem.line) + L":" : L"") + L" " +
                problem.what + L"\n";
    if (text.empty()) text = std::wstring(layout) + L", in which the skin check finds no fault\n";
    // The first call only measures. The length is passed explicitly, so no terminator is counted
    // or written.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

CUiThreadInvoker::CUiThreadInvoker() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &CUiThreadInvoker::Proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KavroUiTestInvoker";
    ::RegisterClassW(&wc);
    // A message-only window belongs to the thread that creates it, so construct this object on the
    // thread where Run's functions must execute.
    m_hWnd = ::CreateWindowW(L"KavroUiTestInvoker", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                             nullptr);
}

CUiThreadInvoker::~CUiThreadInvoker() {
    if (m_hWnd) ::DestroyWindow(m_hWnd);
}

void CUiThreadInvoker::Run(const std::function<void()>& fn) const {
    // Bounded: a window thread that has left its loop must not hang the driver.
    // A query that never ran would hand back a default value, which can look like a right
    // answer (page 0 is the setup page): fail the test instead.
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutW(m_hWnd, WM_APP, 0, reinterpret_cast<LPARAM>(&fn), SMTO_NORMAL, 10000, &result))
        ADD_FAILURE() << "the window thread did not run the call (error " << ::GetLastError() << ")";
}

LRESULT CALLBACK CUiThreadInvoker::Proc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_APP) {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        // This 0 lands in Run's result; SendMessageTimeoutW itself still returns nonzero, so it
        // isn't taken for a failure.
        return 0;
    }
    return ::DefWindowProcW(hWnd, msg, wParam, lParam);
}

COwner::COwner() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KavroBoxOwner";
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH));
    ::RegisterClassW(&wc);
    m_hWnd = ::CreateWindowW(L"KavroBoxOwner", L"owner", WS_POPUP | WS_VISIBLE, 400, 300, 300, 150, nullptr,
                             nullptr, wc.hInstance, nullptr);
}

void RunMainWindow(CMainWnd& window, const std::function<void(HWND)>& script) {
    window.Create(nullptr, L"安装向导-Kavro加速器", WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0, 0);
    // Read before CenterWindow, which could overwrite the error.
    const DWORD createError = ::GetLastError();
    window.CenterWindow();
    const HWND hWnd = window.GetHWND();
    ASSERT_NE(hWnd, nullptr) << "the main window was not made (error " << createError << ") from the skin's "
                             << LayoutFaults(kMainLayout);
    CTestThread driver([&] {
        script(hWnd);
        // Close requests are repeated on each poll, boxes first, until the main window is gone;
        // that lets ShowModal return.
        WaitUntil(
            [&] {
                if (!::IsWindow(hWnd)) return true;
                for (const wchar_t* cls : {L"CMessageBoxErrorWnd", L"CMessageBoxSuccessWnd"})
                    if (HWND box = FindTopWindow(cls)) ::PostMessageW(box, WM_CLOSE, 0, 0);
                ::PostMessageW(hWnd, WM_CLOSE, 0, 0);
                return false;
            },
            10000);
    });
    window.ShowModal();
    driver.Join();
    EXPECT_FALSE(::IsWindow(hWnd));
}

HWND WaitForPathField(const CUiThreadInvoker& ui, CMainWnd& window) {
    HWND field = nullptr;
    WaitUntil(
        [&] {
            // The control is looked up on the window's thread, which must be processing messages
            // meanwhile. Null is returned if the field never appears.
            field = ui.Get<HWND>([&] {
                auto* edit = window.GetPaintManager().FindControlAs<CEditUI>(L"path_edit");
                return edit ? edit->GetNativeWindow() : nullptr;
            });
            return field != nullptr;
        },
        10000);
    return field;
}
