// The two messages with which an install run ends, the failure codes, and what the window
// shows and logs for a failure.
#pragma once

#include <windows.h>

#include <string>

// Posted to the host window as the run's last act. wParam and lParam are 32-bit signed
// numbers: read them with static_cast<long>(wParam) / static_cast<long>(lParam).
constexpr UINT WM_INSTALL_DONE = WM_USER + 1000;    // wParam 0, lParam 0
constexpr UINT WM_INSTALL_FAILED = WM_USER + 1001;  // wParam failure code, lParam detail
static_assert(WM_INSTALL_DONE == 2024 && WM_INSTALL_FAILED == 2025, "message numbers are fixed");

// Failure codes carried in WM_INSTALL_FAILED's wParam.
constexpr long INSTALL_ERR_NO_PATH = 1;        // the install folder text is empty
constexpr long INSTALL_ERR_NO_RESOURCE = 2;    // no "ZIPINSTALL" 109 resource in the module
constexpr long INSTALL_ERR_LOAD_RESOURCE = 3;  // the resource exists but cannot be loaded
constexpr long INSTALL_ERR_RESOURCE_SIZE = 4;  // the resource is empty
constexpr long INSTALL_ERR_UNZIP = 5;          // extraction failed; lParam = its error number
constexpr long INSTALL_ERR_WORKER = 6;         // no worker thread could be started, or the
                                               // worker stopped short (a failed allocation);
                                               // lParam = the system's error code, 0 when none
                                               // applies (an unknown failure to the user)

// The text the window shows for a failure: one per code, code 5 followed directly by
// "err=<detail>", "未知错误！" for any other code.
std::wstring GetInstallFailureText(long code, long detail);

// The window's log record for a failure: "安装失败wParam=<code>,lParam=<detail>".
void LogInstallFailure(long code, long detail);

// Senders used by the worker. A post that the window's full queue refuses is tried again for up
// to 5 s while the window exists; one to a window that is gone is dropped.
void PostInstallDone(HWND window);
void PostInstallFailed(HWND window, long code, long detail);
