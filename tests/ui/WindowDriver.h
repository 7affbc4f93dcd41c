// Driving skinned windows of this or another process: waits, clicks on named controls, control
// states, screenshots and small file helpers.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "TestFiles.h"

// Polls until pred is true; false after timeoutMs.
bool WaitUntil(const std::function<bool()>& pred, DWORD timeoutMs);

// A top-level window of this class (and title, when given) that is not `except`.
HWND FindTopWindow(const wchar_t* className, const wchar_t* title = nullptr, HWND except = nullptr);
HWND WaitForTopWindow(const wchar_t* className, DWORD timeoutMs, const wchar_t* title = nullptr,
                      HWND except = nullptr);

// Presses and releases the left button over the centre of a named control (posted, as the
// mouse would). False when the window has no such control.
bool ClickControl(HWND window, const wchar_t* name);
// The control's state bits (see ControlLocator.h), 0 when it does not exist.
LRESULT ControlState(HWND window, const wchar_t* name);

// Saves the X screen as <tree>/screenshots/<name>.png.
bool SaveScreenshot(const std::string& name);

// Reads a UTF-16LE file (byte-order mark dropped), empty when missing.
std::wstring ReadUtf16File(const std::wstring& path);
