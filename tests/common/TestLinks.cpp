#include "TestLinks.h"

#include <windows.h>

#include <cstring>

#include "TestFiles.h"

std::wstring UnixPathUnderWine(const std::wstring& path) {
    typedef char*(CDECL * UnixFileName)(const wchar_t*);
    const UnixFileName unixFileName = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* name = unixFileName ? unixFileName(path.c_str()) : nullptr;
    if (!name) return std::wstring();
    const std::wstring wide(name, name + strlen(name));  // the test folders' paths are ASCII
    HeapFree(GetProcessHeap(), 0, name);
    return wide;
}

// Wine starts a Unix program named by its Z:
// path but hands back no process to wait for: the command marks its success with a file in
// folder, which is waited for (10 s at most) and removed.
bool RunUnixCommand(const std::wstring& folder, const std::wstring& command) {
    const std::wstring marker = folder + L"\\unix-done";
    std::wstring commandLine = L"sh -c \"" + command + L" && : > '" + UnixPathUnderWine(marker) + L"'\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(L"Z:\\bin\\sh", &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return false;
    if (info.hThread) CloseHandle(info.hThread);
    if (info.hProcess) CloseHandle(info.hProcess);
    bool done = false;
    for (int i = 0; i < 1000 && !(done = FileExists(marker)); ++i) Sleep(10);
    DeleteFileW(marker.c_str());
    return done;
}

namespace {
std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

}  // namespace

bool PlantSymbolicLink(const std::wstring& link, const std::wstring& target) {
    const std::wstring unixLink = UnixPathUnderWine(link);
    if (unixLink.empty()) return CreateSymbolicLinkW(link.c_str(), target.c_str(), 0) != FALSE;
    return RunUnixCommand(FolderOf(link), L"ln -s '" + target + L"' '" + unixLink + L"'");
}

bool RemoveSymbolicLink(const std::wstring& link) {
    const std::wstring unixLink = UnixPathUnderWine(link);
    if (unixLink.empty()) {
        const DWORD attributes = GetFileAttributesW(link.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
               DeleteFileW(link.c_str());
    }
    return RunUnixCommand(FolderOf(link), L"test -L '" + unixLink + L"' && rm '" + unixLink + L"'");
}


bool IsLinkedElsewhere(const std::wstring& path) {
    const HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    wchar_t opened[1024] = {}, named[1024] = {};
    BY_HANDLE_FILE_INFORMATION info = {};
    const bool reparse = GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    const DWORD n = GetFinalPathNameByHandleW(h, opened, 1024, VOLUME_NAME_DOS);
    CloseHandle(h);
    if (reparse) return true;
    if (n == 0 || n >= 1024 || GetFullPathNameW(path.c_str(), 1024, named, nullptr) == 0) return false;
    const wchar_t* real = wcsncmp(opened, L"\\\\?\\", 4) == 0 ? opened + 4 : opened;
    return _wcsicmp(real, named) != 0;
}
