#pragma once
#include <windows.h>

// Libraries that the executable must not import (so that it imports only known system
// libraries) are loaded from the system folder when first needed and kept loaded.
HMODULE LoadSystemLibrary(const wchar_t* name);

template <class F>
F GetSystemProc(const wchar_t* library, const char* procName) {
    HMODULE h = LoadSystemLibrary(library);
    if (!h) return nullptr;
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(h, procName)));
}
