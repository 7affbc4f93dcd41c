/*
 * Probes kernel32 for the strict search call and drops to the weaker fallback when that is absent
 * or fails.
 */
#include "DllSearch.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

bool RestrictDllSearchToSystemFolder() {
    typedef BOOL(WINAPI * SetDefaultDllDirectoriesFn)(DWORD);
    // GetModuleHandleW adds no reference, so nothing is freed here.
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    SetDefaultDllDirectoriesFn setDefault = nullptr;
    if (kernel) {
        setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
            reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")));
    }
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return true;
    ::SetDllDirectoryW(L"");
    return false;
}
