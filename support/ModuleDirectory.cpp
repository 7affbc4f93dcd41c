#include "support/ModuleDirectory.h"

#include <vector>

std::wstring g_strModuleDir;

std::wstring DirectoryOfFile(const std::wstring& fileName) {
    const std::wstring::size_type cut = fileName.find_last_of(L"\\/");
    if (cut == std::wstring::npos) {
        // A bare "C:name" still has a drive.
        if (fileName.size() >= 2 && fileName[1] == L':') return fileName.substr(0, 2);
        return std::wstring();
    }
    return fileName.substr(0, cut + 1);
}

std::wstring GetModuleDirectory(HMODULE module) {
    // 512 characters hold any ordinary path; a longer one is read again into a buffer large
    // enough, instead of being cut (a cut name would name another directory).
    std::vector<wchar_t> buffer(512, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = ::GetModuleFileNameW(module, buffer.data(), size);
        if (length == 0) return std::wstring();
        if (length < size) return DirectoryOfFile(std::wstring(buffer.data(), length));
        if (size >= 32768) return std::wstring();
        buffer.assign(size * 2, L'\0');
    }
}
