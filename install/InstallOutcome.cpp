#include "install/InstallOutcome.h"

#include <cwchar>

#include "install/LogRecordTags.h"
#include "support/LogFile.h"

std::wstring GetInstallFailureText(long code, long detail) {
    switch (code) {
    case INSTALL_ERR_NO_PATH:
        return L"没有选择安装路径！";
    case INSTALL_ERR_NO_RESOURCE:
        return L"没有找到资源包！";
    case INSTALL_ERR_LOAD_RESOURCE:
        return L"没有找到资源包2！";
    case INSTALL_ERR_RESOURCE_SIZE:
        return L"资源包大小错误！";
    case INSTALL_ERR_UNZIP: {
        // The Microsoft formatter: MinGW's own swprintf would misread wide conversions.
        wchar_t number[64] = {};
        // _snwprintf writes no terminator when the text fills its limit; 63 of 64 zeroed
        // characters keep one. A detail of 5 gives "err=5".
        _snwprintf(number, 63, L"err=%ld", detail);
        return std::wstring(L"安装包解压失败！") + number;
    }
    // INSTALL_ERR_WORKER lands here too, so its detail shows only in the log.
    default:
        return L"未知错误！";
    }
}

void LogInstallFailure(long code, long detail) {
    g_LogFile.WriteLog(kWindowLogSource, kLogLineInstallFailed, L"安装失败wParam=%ld,lParam=%ld", code,
                       detail);
}

namespace {

// The outcome is the one message the window waits for on its progress page. A post fails when
// the window is gone (nothing to tell) or when its queue is full for the moment (10,000
// messages): then the window would wait for ever, so the post is tried again for a while.
const int kPostAttempts = 50;
const DWORD kPostRetryMs = 100;

void PostOutcome(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    for (int attempt = 1; !::PostMessageW(window, message, wParam, lParam); ++attempt) {
        if (attempt == kPostAttempts || !::IsWindow(window)) return;
        ::Sleep(kPostRetryMs);
    }
}

}  // namespace

void PostInstallDone(HWND window) { PostOutcome(window, WM_INSTALL_DONE, 0, 0); }

void PostInstallFailed(HWND window, long code, long detail) {
    PostOutcome(window, WM_INSTALL_FAILED, static_cast<WPARAM>(code), static_cast<LPARAM>(detail));
}
