// The uninstall entry's command line: how the uninstaller's path is written into
// "UninstallString" and read back from it, and the install folder it names.
#pragma once

#include <string>

// The command line that runs the uninstaller at path. Quoted when the path holds a space:
// Windows reads an unquoted "D:\My Apps\kavro\unins000.exe" as the program "D:\My.exe"
// followed by arguments, and runs that one with administrator rights if it exists.
inline std::wstring UninstallCommandFor(const std::wstring& path) {
    if (path.find(L' ') == std::wstring::npos) return path;
    return L"\"" + path + L"\"";
}

// The uninstaller's path in a recorded command line, quoted (this installer) or bare (earlier
// builds wrote the path as it was).
inline std::wstring UninstallerPathOf(const std::wstring& command) {
    if (command.size() >= 2 && command.front() == L'"') {
        const std::wstring::size_type close = command.find(L'"', 1);
        if (close != std::wstring::npos) return command.substr(1, close - 1);
    }
    return command;
}

// The folder of the uninstaller a recorded command line names: cut at its last "\\" or "/"
// (the separator goes too), so "D:\\Games\\kavro\\unins000.exe" gives "D:\\Games\\kavro". Empty
// when the path holds no separator.
inline std::wstring FolderOfUninstaller(const std::wstring& command) {
    const std::wstring path = UninstallerPathOf(command);
    const std::wstring::size_type cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return std::wstring();
    return path.substr(0, cut);
}
