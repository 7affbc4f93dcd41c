#pragma once
#include <windows.h>

// The system's high-contrast setting, as the windows draw by it: on, every control takes the
// system's colours instead of the skin's (and drops the skin's background and state images);
// off, nothing changes. Read once, read again when the system says its settings or colours
// changed (the paint manager passes WM_SETTINGCHANGE and WM_SYSCOLORCHANGE on), so that every
// window of the process paints by the same answer. Tests answer in the system's place through
// ToolkitTestHooks.
bool IsHighContrastOn();
void RefreshHighContrast();

// The colour to paint with: the skin's `argb`, or with high contrast on the system colour
// `sysColor` (COLOR_WINDOW, ...) made opaque. A transparent skin colour (alpha 0) stays
// transparent: what the skin does not paint, high contrast does not paint either.
DWORD SkinOrSystemColor(DWORD argb, int sysColor);
// The system colour as an opaque ARGB value.
DWORD SystemColorArgb(int sysColor);
