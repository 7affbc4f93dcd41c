/*
 * Finds resources of the running module and copies their bytes into a vector that the caller owns,
 * which is empty when the lookup or the loading fails.
 */
#include "ResourceAccess.h"

namespace {

std::vector<unsigned char> Copy(HRSRC found) {
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(nullptr, found);
    DWORD size = SizeofResource(nullptr, found);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr || size == 0) return {};
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(bytes, bytes + size);
}

}  // namespace

std::vector<unsigned char> ResourceBytes(LPCWSTR type, LPCWSTR name, WORD language) {
    // The two lookup functions take their arguments in opposite order: type first here, name first
    // in FindResourceW.
    return Copy(FindResourceExW(nullptr, type, name, language));
}

std::vector<unsigned char> ResourceBytesAnyLanguage(LPCWSTR type, LPCWSTR name) {
    return Copy(FindResourceW(nullptr, name, type));
}

std::wstring OwnPath() {
    wchar_t path[MAX_PATH * 2] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    return std::wstring(path, n);
}
