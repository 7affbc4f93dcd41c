#pragma once
#include <windows.h>

// Libraries that the executable must not import (so that it imports only known system
// libraries) are loaded from the system folder when first needed and kept loaded: with
// LOAD_LIBRARY_SEARCH_SYSTEM32 where the loader takes it, otherwise (Windows 7 without the
// 2011 loader update, which refuses the flag) by the file's full path in the system folder.
HMODULE LoadSystemLibrary(const wchar_t* name);

// Loads, on a thread of its own, the system libraries that the toolkit's first window needs
// (the common controls, which the manifest makes version 6 and which the edit fields come
// from; the image blending; the layout reader), so that their loading and start-up run while
// the program's own start-up waits on the system. Loaded as LoadSystemLibrary loads them and
// kept; one that fails here is loaded (or found missing) later where it is used. Call it only
// once the DLL search is restricted.
void StartLoadingToolkitLibraries();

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
