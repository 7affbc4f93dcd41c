#include "SystemLibrary.h"

#include <string>

namespace {
LibraryLoader g_loader = &::LoadLibraryExW;
}  // namespace

LibraryLoader SetLibraryLoader(LibraryLoader loader) {
    const LibraryLoader previous = g_loader;
    g_loader = loader ? loader : &::LoadLibraryExW;
    return previous;
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
    // Already loaded (by us or by the system): take it without another reference.
    if (HMODULE h = ::GetModuleHandleW(name)) return h;
    if (HMODULE h = g_loader(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return h;
    // A loader without the search flags rejects it as an invalid parameter; any other error
    // is the library's own.
    if (::GetLastError() != ERROR_INVALID_PARAMETER) return nullptr;
    // A full path is never searched for: neither the program's folder nor the current one can
    // put another file of that name in its place.
    wchar_t folder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    const std::wstring path = std::wstring(folder, length) + L"\\" + name;
    return g_loader(path.c_str(), nullptr, 0);
}
