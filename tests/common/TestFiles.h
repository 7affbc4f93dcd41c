#pragma once
#include <string>

// Removes a file or a whole folder tree, read-only, hidden and system entries included, so a
// test leaves nothing behind whatever the code under test made. True when nothing is left.
bool RemoveTree(const std::wstring& path);
