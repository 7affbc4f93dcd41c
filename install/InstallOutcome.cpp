/*
 * Posts a run's outcome to the window as a message, and turns a failure's two numbers into shown
 * text and a log record.
 */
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

void PostInstallDone(HWND window) { ::PostMessageW(window, WM_INSTALL_DONE, 0, 0); }

void PostInstallFailed(HWND window, long code, long detail) {
    ::PostMessageW(window, WM_INSTALL_FAILED, static_cast<WPARAM>(code), static_cast<LPARAM>(detail));
}
