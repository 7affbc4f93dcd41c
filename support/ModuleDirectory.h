// Where the installer's own executable lies.
#pragma once

#include <windows.h>

#include <string>

// Drive and directory of the installer's own executable, ending with a separator (for
// C:\x\setup.exe it is C:\x\). Set once, as the entry point's first act; read for the log path
// and by the main window's run-location check.
extern std::wstring g_strModuleDir;

// Drive and directory of a module's file (null: the executable), ending with a separator;
// empty when the file name cannot be read.
std::wstring GetModuleDirectory(HMODULE module);

// Drive and directory of a full file name: everything up to and including its last "\" or
// "/". A network path keeps its leading "\\server\share". Empty when there is no separator.
std::wstring DirectoryOfFile(const std::wstring& fileName);
