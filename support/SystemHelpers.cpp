#include "SystemHelpers.h"

#include "Handles.h"

#include <shlwapi.h>
#include <tlhelp32.h>
#include <wchar.h>

#include <vector>

namespace {

// The registry read offers the query half of a zeroed buffer, so whatever it writes is always
// followed by zeros and a string stored without its terminator still ends.
const DWORD kRegBufferChars = 10240;
// Half of the buffer's 20,480 bytes; a larger value makes the query fail with ERROR_MORE_DATA, so
// ReadRegValue returns false.
const DWORD kRegQueryBytes = 10240;

std::wstring::size_type LastSeparator(const std::wstring& path) { return path.find_last_of(L"\\/"); }

// type is the caller's choice, not the type stored in the registry. A DWORD of 0xFFFFFFFF becomes
// "-1".
void ConvertRegData(const std::vector<wchar_t>& buffer, DWORD bytes, DWORD type, std::wstring& value) {
    switch (type) {
    case REG_SZ:
        value = buffer.data();
        break;
    case REG_DWORD:
    case REG_BINARY: {
        long number = 0;
        memcpy(&number, buffer.data(), sizeof(INT32));
        wchar_t text[32] = {};
        _snwprintf(text, 31, L"%ld", number);
        value = text;
        break;
    }
    case REG_MULTI_SZ:
        // The byte count sets the length, since the text itself holds zeros: 10 bytes give 5
        // characters.
        value.assign(buffer.data(), bytes / sizeof(wchar_t));
        break;
    default:
        value.clear();
        break;
    }
}

// Opens root\subKey for querying in the given view and reads valueName into buffer; the code of
// the open when it fails (opened false), else the query's.
LONG QueryRegValue(HKEY root, const std::wstring& subKey, const std::wstring& valueName, REGSAM view,
                   std::vector<wchar_t>& buffer, DWORD& bytes, bool& opened) {
    CRegKey key;
    const LONG open = RegOpenKeyExW(root, subKey.c_str(), 0, KEY_QUERY_VALUE | view, key.Put());
    opened = open == ERROR_SUCCESS;
    if (!opened) return open;
    bytes = kRegQueryBytes;
    DWORD reported = 0;
    return RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &reported,
                            reinterpret_cast<BYTE*>(buffer.data()), &bytes);
}

bool EqualNames(const wchar_t* a, const wchar_t* b, bool caseSensitive) {
    for (;; ++a, ++b) {
        wchar_t x = *a, y = *b;
        if (!caseSensitive) {
            // Only the ASCII letters fold; every other character must match exactly.
            if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x - L'A' + L'a');
            if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y - L'A' + L'a');
        }
        // Comparing before the end test stops at the shorter name's zero, so neither pointer runs
        // past its string.
        if (x != y) return false;
        if (x == L'\0') return true;
    }
}

}  // namespace

int CreateDirectoryTree(const std::wstring& path) {
    if (PathIsDirectoryW(path.c_str())) return 1;
    const std::wstring::size_type separator = LastSeparator(path);
    if (separator == std::wstring::npos) return 0;
    const std::wstring parent = path.substr(0, separator);
    // Climbs until an existing directory is found, then creates on the way back: for C:\a\b on an
    // empty drive, C:\a is made first.
    if (!PathIsDirectoryW(parent.c_str()) && CreateDirectoryTree(parent) == 0) return 0;
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return 0;
    return 1;
}

BOOL PathExists(const wchar_t* path) {
    if (path == nullptr || path[0] == L'\0') return FALSE;
    WIN32_FILE_ATTRIBUTE_DATA attributes = {};
    return GetFileAttributesExW(path, GetFileExInfoStandard, &attributes);
}

bool ReadRegValue(HKEY root, const std::wstring& subKey, const std::wstring& valueName, const DWORD& type,
                  std::wstring& value, LONG* error) {
    value.clear();
    std::vector<wchar_t> buffer(kRegBufferChars, L'\0');
    DWORD bytes = 0;
    bool opened = false;
    LONG result = QueryRegValue(root, subKey, valueName, 0, buffer, bytes, opened);
    if (opened && result == ERROR_FILE_NOT_FOUND) {
        // The key is there but not the value: it may have been written in the 64-bit view.
        result = QueryRegValue(root, subKey, valueName, KEY_WOW64_64KEY, buffer, bytes, opened);
    }
    if (error) *error = result;
    if (!opened || result != ERROR_SUCCESS) return false;
    ConvertRegData(buffer, bytes, type, value);
    return true;
}

bool WriteRegValue(HKEY root, const std::wstring& subKey, const std::wstring& valueName, const DWORD& type,
                   const BYTE* data, DWORD size, LONG* error) {
    CRegKey key;
    LONG result = RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ | KEY_WRITE, key.Put());
    if (result != ERROR_SUCCESS)
        result = RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                 nullptr, key.Put(), nullptr);
    if (result == ERROR_SUCCESS) result = RegSetValueExW(key.Get(), valueName.c_str(), 0, type, data, size);
    if (error) *error = result;
    return result == ERROR_SUCCESS;
}

DWORD FindProcessByName(const std::wstring& name, bool caseSensitive) {
    // An empty name names no program. Wine lists a process that is still starting with an empty
    // name, which such a name would otherwise find.
    if (name.empty()) return static_cast<DWORD>(-1);
    CSnapshotHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return static_cast<DWORD>(-1);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
         more = Process32NextW(snapshot.Get(), &entry)) {
        if (EqualNames(name.c_str(), entry.szExeFile, caseSensitive)) return entry.th32ProcessID;
    }
    return static_cast<DWORD>(-1);
}

std::wstring GetFullPath(const std::wstring& path) {
    const DWORD need = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (need == 0) return path;
    std::wstring full(need, L'\0');
    const DWORD got = ::GetFullPathNameW(path.c_str(), need, &full[0], nullptr);
    // The first call counts the terminator, the second does not: C:\a gives need 5 and got 4. A
    // got of need or more means the path grew in between, for instance because the current folder
    // changed.
    if (got == 0 || got >= need) return path;
    full.resize(got);
    return full;
}
