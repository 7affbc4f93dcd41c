#pragma once
#include <windows.h>

// Libraries that the executable must not import (so that it imports only known system
// libraries) are loaded from the system folder when first needed and kept loaded: with
// LOAD_LIBRARY_SEARCH_SYSTEM32 where the loader takes it, otherwise (Windows 7 without the
// 2011 loader update, which refuses the flag) by the file's full path in the system folder.
HMODULE LoadSystemLibrary(const wchar_t* name);

// The loader call LoadSystemLibrary makes (LoadLibraryExW); tests put one in that behaves as
// an older system's. Null restores the real one. Returns the one it replaces.
typedef HMODULE(WINAPI* LibraryLoader)(LPCWSTR, HANDLE, DWORD);
LibraryLoader SetLibraryLoader(LibraryLoader loader);

template <class F>
F GetSystemProc(const wchar_t* library, const char* procName) {
    HMODULE h = LoadSystemLibrary(library);
    if (!h) return nullptr;
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(h, procName)));
}
