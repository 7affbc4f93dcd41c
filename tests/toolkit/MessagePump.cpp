/*
 * Keeps the calling thread's messages moving while a test waits, and injects real mouse and
 * keyboard input. The timed waits go through PumpUntil, which alternates emptying the queue with
 * testing a condition. The mouse and key helpers pump after injecting, so windows can react before
 * the next step; InjectClick leaves its events queued for whichever loop runs next.
 */
#include "MessagePump.h"
#include "toolkit/window/PaintManagerUI.h"

namespace {

void DispatchPending() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Leave it for whoever asked to quit.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            // The quit just posted would be fetched again by a later peek, so going on would loop
            // forever.
            return;
        }
        if (!CPaintManagerUI::TranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

void SendMouse(DWORD flags) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    ::SendInput(1, &in, sizeof in);
}

}  // namespace

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        DispatchPending();
        if (done()) return true;
        // Unsigned subtraction survives a wrap of the tick count: start 0xFFFFFFF0 and now 0x10
        // give 32 ms.
        const DWORD elapsed = ::GetTickCount() - start;
        // Waiting in slices of at most 20 ms lets a condition that changes without a message still
        // be noticed.
        if (elapsed >= timeoutMs) return done();
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - elapsed > 20 ? 20 : timeoutMs - elapsed,
                                    QS_ALLINPUT);
    }
}

void PumpFor(DWORD ms) {
    PumpUntil([] { return false; }, ms);
}

void MoveMouseTo(POINT screen) {
    ::SetCursorPos(screen.x, screen.y);
    PumpFor(60);
}

void PressAt(POINT screen) {
    MoveMouseTo(screen);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    PumpFor(60);
}

void ReleaseAt(POINT screen) {
    MoveMouseTo(screen);
    SendMouse(MOUSEEVENTF_LEFTUP);
    PumpFor(60);
}

void ClickAt(POINT screen) {
    PressAt(screen);
    ReleaseAt(screen);
}

void InjectClick(POINT screen) {
    ::SetCursorPos(screen.x, screen.y);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
}

void TypeKeys(std::initializer_list<WORD> keys) {
    for (WORD vk : keys) {
        INPUT in[2] = {};
        in[0].type = in[1].type = INPUT_KEYBOARD;
        in[0].ki.wVk = in[1].ki.wVk = vk;
        in[1].ki.dwFlags = KEYEVENTF_KEYUP;
        ::SendInput(2, in, sizeof in[0]);
        PumpFor(40);
    }
}
