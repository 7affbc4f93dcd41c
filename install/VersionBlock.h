// What the system's program list shows about the product beyond the fixed names: the version
// and maker, read from the installer's own version block, so that a product team sets them
// once, as build settings, for both the file properties and the program list.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

struct ProductVersionInfo {
    std::wstring productVersion;  // the fixed part's product version, "1.0.1.0"
    std::wstring companyName;     // "CompanyName" of the first string table, "" when absent
    DWORD versionMajor = 0;       // the product version's first number (1 of "1.0.1.0")
    DWORD versionMinor = 0;       // and its second (0 of "1.0.1.0")
};

// Reads a version block as it lies in a module's resources. False when the bytes are not a
// version block with its fixed part; a missing "CompanyName" leaves that field empty.
bool ParseVersionBlock(const void* data, size_t size, ProductVersionInfo& info);

// The version block (RT_VERSION 1, any language) of module. False when it has none.
bool ReadVersionBlock(HMODULE module, ProductVersionInfo& info);
