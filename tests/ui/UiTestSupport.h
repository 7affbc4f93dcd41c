// Driving real skinned windows from a test: the skin archive of the build, a way to run code
// on the window thread, clicks on named controls, waits and screenshots.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "WindowDriver.h"
#include "toolkit/window/WindowWnd.h"
#include "ui/MessageBoxWnd.h"

class CPaintManagerUI;
class CMainWnd;

// The toolkit window object behind a window handle (null for other windows).
void* WindowObjectOf(HWND window);

// Hands the build's skin archive to the toolkit (once per process) and initialises COM.
void InitSkinForTests();

// Why a window could not be made from its layout (kMainLayout, ...): the faults the build's
// skin check finds in it, "layout:line: what", one a line (UTF-8).
std::string LayoutFaults(const wchar_t* layout);

// Creates the main window, centres it and runs its modal loop here while `script` drives it
// from another thread; what the script leaves open (boxes, the window) is closed afterwards.
void RunMainWindow(CMainWnd& window, const std::function<void(HWND)>& script);

// Runs functions on the thread that created it (the window thread), from any other thread,
// also while that thread sits in a modal loop.
class CUiThreadInvoker {
public:
    CUiThreadInvoker();
    ~CUiThreadInvoker();
    void Run(const std::function<void()>& fn) const;
    template <class T>
    T Get(const std::function<T()>& fn) const {
        T value{};
        Run([&] { value = fn(); });
        return value;
    }

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    HWND m_hWnd = nullptr;
};

// The native window of the main window's path field, which the toolkit makes after the
// window's first picture; null when it has not come within 10 s.
HWND WaitForPathField(const CUiThreadInvoker& ui, CMainWnd& window);

// A plain owner window for the boxes, smaller than they are: xwd, which takes these pictures,
// draws a window that lies wholly inside another one black, although the screen shows it.
class COwner {
public:
    COwner();
    ~COwner() { ::DestroyWindow(m_hWnd); }
    COwner(const COwner&) = delete;
    COwner& operator=(const COwner&) = delete;
    HWND m_hWnd;
};

// The message box object behind a box's window handle (null for any other window). By the
// window's class name: the program has no run-time type information to ask.
inline CSkinnedMessageBox* MessageBoxObject(HWND window) {
    CWindowWnd* object = static_cast<CWindowWnd*>(WindowObjectOf(window));
    wchar_t cls[64] = {};
    if (!object || !::GetClassNameW(window, cls, 64)) return nullptr;
    const std::wstring name = cls;
    return name == L"CMessageBoxErrorWnd" || name == L"CMessageBoxSuccessWnd" ? static_cast<CSkinnedMessageBox*>(object)
                                                                               : nullptr;
}
