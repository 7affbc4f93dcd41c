// Reading the test program's own resources (the installer's resources are linked into it).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

const WORD kLangChinesePrc = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);  // 0x0804
const WORD kLangEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);           // 0x0409

// The bytes of a resource of this module in exactly that language; empty when there is none.
std::vector<unsigned char> ResourceBytes(LPCWSTR type, LPCWSTR name, WORD language);

// The bytes of a resource found the way the installer finds it: type and name, no language.
std::vector<unsigned char> ResourceBytesAnyLanguage(LPCWSTR type, LPCWSTR name);

// The full path of this program.
std::wstring OwnPath();
