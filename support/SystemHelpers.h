// File-system, registry and process helpers. Stateless; callable from any thread. Each
// reports failure by its result and leaves nothing open behind it.
#pragma once

#include <windows.h>

#include <string>

// Creates path and every missing parent. 1 when a directory (or a file) stands at path at the
// end, 0 otherwise; a name without any separator is never created.
int CreateDirectoryTree(const std::wstring& path);

// path as a full path (GetFullPathNameW): a drive-relative "C:kavro" lies under the current
// folder of drive C, a relative one under the current folder. path itself when that fails.
std::wstring GetFullPath(const std::wstring& path);

// Non-zero when path names an existing file, directory or drive ("C:"); 0 for null or "".
BOOL PathExists(const wchar_t* path);

// Reads root\subKey\valueName as text according to type: REG_SZ as the string, REG_DWORD and
// REG_BINARY as the first four bytes in signed decimal, REG_MULTI_SZ as every character with
// the zeros kept, any other type as "". When the key exists but lacks the value, the 64-bit
// registry view is tried as well. value is empty whenever false is returned. error, when given,
// receives the system's code: ERROR_SUCCESS, or that of the last open or query that failed
// (ERROR_FILE_NOT_FOUND for a missing key or value, ERROR_MORE_DATA for a value too long).
bool ReadRegValue(HKEY root, const std::wstring& subKey, const std::wstring& valueName, const DWORD& type,
                  std::wstring& value, LONG* error = nullptr);

// Stores size bytes of data as root\subKey\valueName, creating the key and its missing parents
// when needed. Always the process's default registry view. error, when given, receives the
// system's code: ERROR_SUCCESS, that of the key's creation when it could be neither opened nor
// created, or that of the store.
bool WriteRegValue(HKEY root, const std::wstring& subKey, const std::wstring& valueName, const DWORD& type,
                   const BYTE* data, DWORD size, LONG* error = nullptr);

// The id of the first running process whose executable file name is name (letters A-Z
// compared without regard to case unless caseSensitive), or (DWORD)-1.
DWORD FindProcessByName(const std::wstring& name, bool caseSensitive);
