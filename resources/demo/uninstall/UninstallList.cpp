/*
 * Turns the raw bytes of the uninstall list into entries that can be joined to the install folder.
 * ReadUninstallList collects the file's bytes and passes them to ParseUninstallList, which
 * converts them to wide text, cuts it into lines and puts each candidate through
 * IsSafeRelativePath. A rejected line is dropped silently, so the caller sees just the entries
 * that passed and cannot tell how many did not.
 */
#include "UninstallList.h"

#include <windows.h>

namespace {

std::wstring FromUtf8(const std::string& text) {
    if (text.empty()) return std::wstring();
    // The first call only measures. Because the length is passed explicitly, n does not include a
    // terminating zero, and out needs no trimming afterwards.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

bool IsSafeRelativePath(const std::wstring& path) {
    if (path.empty() || IsSeparator(path[0])) return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        std::wstring step = path.substr(start, end - start);
        // An empty step before the end means two separators in a row, as in "a//b".
        if (step.empty() && end < path.size()) return false;  // "a\\b"
        if (step == L"." || step == L"..") return false;
        for (wchar_t c : step) {
            if (c < 32 || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' || c == L'>' ||
                c == L'|')
                return false;
        }
        // Windows drops trailing dots and spaces, so "..." or ".. " would climb as well.
        if (!step.empty() && (step.back() == L'.' || step.back() == L' ')) return false;
        start = end + 1;
    }
    return true;
}

std::vector<UninstallEntry> ParseUninstallList(const std::string& utf8) {
    std::wstring text = FromUtf8(utf8);
    // A byte order mark left in place would become part of the first path, or hide a ";" at the
    // start of the first line.
    if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
    std::vector<UninstallEntry> entries;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find(L'\n', pos);
        if (eol == std::wstring::npos) eol = text.size();
        std::wstring line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        if (line.empty() || line[0] == L';') continue;
        UninstallEntry entry;
        if (IsSeparator(line.back())) {
            entry.folder = true;
            line.pop_back();
        }
        // This test runs after the trailing separator is cut, so a line holding just "/" has
        // become empty and is refused instead of naming the install folder itself.
        if (!IsSafeRelativePath(line)) continue;
        for (wchar_t& c : line) {
            if (c == L'/') c = L'\\';
        }
        entry.path = line;
        entries.push_back(entry);
    }
    return entries;
}

bool ReadUninstallList(const std::wstring& file, std::vector<UninstallEntry>& entries) {
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::string data;
    char buffer[4096];
    DWORD got = 0;
    bool ok = true;
    // A successful read of 0 bytes is the end of the file, while a failed read leaves ok false. An
    // empty file therefore counts as read and gives no entries.
    while ((ok = ReadFile(h, buffer, sizeof(buffer), &got, nullptr) != FALSE) && got > 0) {
        data.append(buffer, got);
        if (data.size() > (1u << 20)) {  // no payload list is this long
            ok = false;
            break;
        }
    }
    CloseHandle(h);
    if (!ok) return false;
    // The caller's vector is replaced only here, after a complete read; on failure it keeps what
    // it held.
    entries = ParseUninstallList(data);
    return true;
}
