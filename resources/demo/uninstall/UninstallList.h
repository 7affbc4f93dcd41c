// The uninstaller's list of payload entries (unins000.dat, written when the payload is
// assembled): one path per line, relative to the install folder, "/" or "\" as separator,
// folders ending with a separator, lines starting with ";" ignored. UTF-8.
#pragma once

#include <string>
#include <vector>

struct UninstallEntry {
    std::wstring path;  // relative, "\" separators, no trailing separator
    bool folder = false;
};

// True when the relative path stays inside the folder it is joined to: not empty, no drive,
// no root, no "." or ".." step, no character that Windows reads as something else.
bool IsSafeRelativePath(const std::wstring& path);

// Parses the list's text. Lines that are not safe relative paths are dropped.
std::vector<UninstallEntry> ParseUninstallList(const std::string& utf8);

// Reads and parses the list file; false when the file cannot be read.
bool ReadUninstallList(const std::wstring& file, std::vector<UninstallEntry>& entries);
