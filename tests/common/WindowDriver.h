// Driving windows of this or another process, for the tests, uidriver, e2e_helper and the
// benchmark programs: processes and their top-level windows, the controls of a skinned window
// by name (the toolkit's locator), clicks and keys, waits, texts and screenshots.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "TestFiles.h"

// ------------------------------------------------------------------------- waits

// Polls `pred` every `pollMs` until it is true; false once `timeoutMs` has passed.
bool WaitUntil(const std::function<bool()>& pred, DWORD timeoutMs, DWORD pollMs = 10);

// ------------------------------------------------------------------------- processes

struct TProcessEntry {
    DWORD pid;
    std::wstring exe;  // the file name, without its folder
};

// Every process of the session, as the system lists them; empty when it refuses.
std::vector<TProcessEntry> ListProcesses();

// ------------------------------------------------------------------------- top-level windows

std::wstring ClassOf(HWND window);
std::wstring TitleOf(HWND window);
DWORD ProcessOf(HWND window);

// What a top-level window must be to be found; a field left empty matches every window.
struct TWindowFilter {
    std::vector<std::wstring> classes;  // any one of them
    DWORD pid = 0;
    const wchar_t* title = nullptr;
    HWND except = nullptr;
    bool visibleOnly = false;
};

// The top-level windows that match, front to back.
std::vector<HWND> TopWindows(const TWindowFilter& filter);
// The front-most of them; null when none matches.
HWND FirstTopWindow(const TWindowFilter& filter);

// Every top-level window of the process, hidden ones too.
std::vector<HWND> TopWindowsOf(DWORD pid);
// A top-level window of this class (and title, when given) that is not `except`.
HWND FindTopWindow(const wchar_t* className, const wchar_t* title = nullptr, HWND except = nullptr);
HWND WaitForTopWindow(const wchar_t* className, DWORD timeoutMs, const wchar_t* title = nullptr,
                      HWND except = nullptr);
// A top-level window of this class that belongs to the process.
HWND FindTopWindowOf(DWORD pid, const wchar_t* className);
HWND WaitForTopWindowOf(DWORD pid, const wchar_t* className, DWORD timeoutMs);

// Every child window, at any depth, in the system's order.
std::vector<HWND> ChildWindows(HWND parent);
// The first child window of the class (any case), at any depth; null when there is none.
HWND FindChildWindow(HWND parent, const wchar_t* className);
// A window's text asked with a time limit, so that a window that does not answer cannot hold
// the driver. False when it did not answer.
bool ReadWindowText(HWND window, std::wstring& text);

// ------------------------------------------------------------------------- controls
// The client of the toolkit's locator message (toolkit/window/ControlLocator.h): a skinned
// window, of this process or another, answers for its controls by their layout names.

// The control's state bits (CONTROL_STATE_*), one message and no more, so that a driver that
// polls for a state asks only this. 0 when it does not exist or the window does not answer.
LRESULT ControlState(HWND window, const wchar_t* name);
// Where the control is on the screen. False when the window has no such control.
bool QueryControlRect(HWND window, const wchar_t* name, RECT& screenRect, LRESULT* state = nullptr);
// The text that the control shows. False when the window has no such control; an empty text
// for an empty (or over-long) one.
bool QueryControlText(HWND window, const wchar_t* name, std::wstring& text);
// "exists,visible,..." for the bits set; "none" when none is.
std::wstring ControlStateNames(LRESULT state);
// A state as a word: exists visible hidden enabled disabled selected unselected focused. `bit`
// is the state's bit and `negate` says that the word means it is clear. False for another word.
bool ControlStateByName(const std::wstring& word, LRESULT& bit, bool& negate);

// ------------------------------------------------------------------------- input

// Presses and releases the left button over the centre of a named control, posted to the
// window as the mouse would send them; the pointer does not move. False when the window has
// no such control.
bool ClickControl(HWND window, const wchar_t* name);

// Real input through the system's queue (SendInput), to whatever window is there, as a user's.
// The pointer goes to a screen point in small steps, as a hand moves it, so that hover tracking
// sees it arrive.
void MovePointerTo(POINT screen);
void SendMouseButton(bool down);
// A real click on the point of `root`'s window after checking that a user could reach it there:
// no other window covers it. False with the covering window's class in `coveredBy` (empty when
// nothing is there).
bool ClickAtPoint(HWND root, POINT screen, std::wstring& coveredBy);
// A key by name: return enter escape esc tab space backspace delete home end left right up down
// alt ctrl control shift, f1..f12, a letter or a digit (any case). False for another name.
bool KeyByName(std::wstring name, WORD& vk);
// "alt+F4", "ctrl+a", "Return": the modifiers held while the last key is pressed. False, with
// the part in `unknown`, when a part names no key (nothing is pressed then).
bool PressChord(const std::wstring& chord, std::wstring& unknown);
// Types the text as Unicode key strokes into whatever holds the keyboard focus.
void TypeText(const std::wstring& text);

// ------------------------------------------------------------------------- screenshots

// Runs a script of the host's shell (/bin/sh -c) from a Windows program under Wine and waits
// for it, at most `timeoutMs`. Wine hands a host program only part of the environment: the
// script names every tool by its path. The exit code that Wine reports for it says nothing,
// so the caller looks at what the script made. False when the shell cannot be started.
bool RunHostShell(const std::string& script, DWORD timeoutMs = 30000);
// Waits until the file exists and its size holds still between two looks 200 ms apart; false
// after `timeoutMs`. The process Wine reports for a host program may end before the program.
bool WaitForSettledFile(const std::wstring& path, DWORD timeoutMs);
// Saves the X screen as <tree>/screenshots/<name>.png; a name may hold a folder of its own.
bool SaveScreenshot(const std::string& name);
