// Links planted in a test folder as a standard user plants them. Wine 8 answers
// CreateSymbolicLinkW with success and makes nothing, and its DeleteFileW and RemoveDirectoryW
// on a link act on the link's target: there the links are Unix ones, made and removed by the
// Unix programs.
#pragma once
#include <string>

// The Unix path of a file under Wine; empty elsewhere.
std::wstring UnixPathUnderWine(const std::wstring& path);

// Runs a shell command on the Unix side under Wine; true once it has succeeded.
bool RunUnixCommand(const std::wstring& folder, const std::wstring& command);

// A symbolic link at link that leads to target (a path as the link stores it: relative to the
// link's folder, or a Unix path under Wine, or a Windows path elsewhere).
bool PlantSymbolicLink(const std::wstring& link, const std::wstring& target);

// Removes the link itself. False when what lies there is no longer a symbolic link (it is then
// left as it is).
bool RemoveSymbolicLink(const std::wstring& link);

// Whether what lies at path is a link (by where the opened object really is).
bool IsLinkedElsewhere(const std::wstring& path);
