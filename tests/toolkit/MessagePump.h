#pragma once
#include <windows.h>
#include <functional>
#include <initializer_list>

// Dispatches the thread's messages (through the toolkit's pre-translation) until `done`
// returns true or `timeoutMs` has passed. Returns what `done` returned last.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);
// Dispatches messages for `ms` milliseconds.
void PumpFor(DWORD ms);
// A real left click at a screen point, through the system's input queue.
void ClickAt(POINT screen);
void MoveMouseTo(POINT screen);
void PressAt(POINT screen);
void ReleaseAt(POINT screen);
// The same click queued without dispatching anything (for use inside a modal loop).
void InjectClick(POINT screen);
// Types keys (virtual-key codes) into whatever has the keyboard focus.
void TypeKeys(std::initializer_list<WORD> keys);
