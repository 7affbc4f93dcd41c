#include "SystemLibrary.h"

HMODULE LoadSystemLibrary(const wchar_t* name) {
    // Already loaded (by us or by the system): take it without another reference.
    if (HMODULE h = ::GetModuleHandleW(name)) return h;
    return ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}
