// The run-time libraries on a system whose loader refuses LOAD_LIBRARY_SEARCH_SYSTEM32
// (Windows 7 before the 2011 loader update): they still come from the system folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/base/SystemLibrary.h"

namespace {

std::vector<std::wstring> g_asked;

// Behaves as the old loader: the search flags are an invalid parameter.
HMODULE WINAPI OldLoader(LPCWSTR name, HANDLE file, DWORD flags) {
    g_asked.push_back(name);
    if (flags & 0xFFFFFF00u) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return ::LoadLibraryExW(name, file, flags);
}

std::wstring ModulePath(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}

TEST(SystemLibrary, LoadsFromTheSystemFolderWhereTheLoaderRefusesTheSearchFlag) {
    wchar_t system[MAX_PATH] = {};
    ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
    const LibraryLoader previous = SetLibraryLoader(&OldLoader);
    for (const wchar_t* name : {L"msimg32.dll", L"windowscodecs.dll", L"xmllite.dll"}) {
        const std::string what(name, name + wcslen(name));
        ASSERT_EQ(::GetModuleHandleW(name), nullptr) << what << " is loaded already";
        g_asked.clear();
        HMODULE module = LoadSystemLibrary(name);
        ASSERT_NE(module, nullptr) << what;
        const std::wstring expected = std::wstring(system) + L"\\" + name;
        EXPECT_EQ(_wcsicmp(ModulePath(module).c_str(), expected.c_str()), 0) << what;
        ASSERT_EQ(g_asked.size(), 2u) << what;
        EXPECT_EQ(g_asked[0], name) << "first with the flag";
        EXPECT_EQ(g_asked[1], expected) << "then by its full path";
    }
    // A library that is not there stays missing: never looked for by its bare name alone.
    g_asked.clear();
    EXPECT_EQ(LoadSystemLibrary(L"kavro-no-such-library.dll"), nullptr);
    ASSERT_EQ(g_asked.size(), 2u);
    EXPECT_EQ(g_asked[1], std::wstring(system) + L"\\kavro-no-such-library.dll");
    SetLibraryLoader(previous);
}

TEST(SystemLibrary, UsesTheSearchFlagWhereTheLoaderTakesIt) {
    HMODULE module = LoadSystemLibrary(L"xmllite.dll");
    ASSERT_NE(module, nullptr);
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    EXPECT_EQ(_wcsicmp(ModulePath(module).c_str(), (std::wstring(system) + L"\\xmllite.dll").c_str()), 0);
}

}  // namespace
