/*
 * Derives the default install folder from the recorded uninstall command, with the system drive as
 * fallback, and supplies the text tests and edits for folders picked later.
 */
#include "ui/InstallLocation.h"

#include "install/UninstallCommand.h"

namespace {
const wchar_t kSeparators[] = L"\\/";
const wchar_t kProductWord[] = L"kavro";
const wchar_t kProductSubFolder[] = L"\\kavro";
const wchar_t kFavoritesMarker[] = L"\\Favorites\\";
}  // namespace

std::wstring FolderOfUninstaller(const std::wstring& uninstallString) {
    const std::wstring path = UninstallerPathOf(uninstallString);
    const std::wstring::size_type cut = path.find_last_of(kSeparators);
    if (cut == std::wstring::npos) return std::wstring();
    return path.substr(0, cut);
}

std::wstring ProductFolderOnSystemDrive(const std::wstring& systemDirectory) {
    const std::wstring::size_type cut = systemDirectory.find_first_of(kSeparators);
    // With no separator, cut is npos and substr keeps the whole text.
    return systemDirectory.substr(0, cut) + kProductSubFolder;
}

std::wstring ChooseDefaultInstallFolder(bool haveUninstallString, const std::wstring& uninstallString,
                                        const std::wstring& systemDirectory) {
    std::wstring folder;
    if (haveUninstallString) folder = FolderOfUninstaller(uninstallString);
    // An empty folder stands for both cases: no uninstall record, or one without a separator.
    if (folder.empty()) folder = ProductFolderOnSystemDrive(systemDirectory);
    return folder;
}

std::wstring AppendProductFolder(const std::wstring& chosenFolder) {
    // The word counts anywhere in the path, so "D:\kavro\old" stays as it is.
    if (chosenFolder.empty() || chosenFolder.find(kProductWord) != std::wstring::npos) return chosenFolder;
    // "D:\" becomes "D:\kavro", without a doubled backslash.
    if (chosenFolder.back() == L'\\') return chosenFolder + kProductWord;
    return chosenFolder + kProductSubFolder;
}

std::wstring DriveComponent(const std::wstring& folder) {
    // The size test must come first, as it guards folder[1].
    if (folder.size() >= 2 && folder[1] == L':') return folder.substr(0, 2);
    return std::wstring();
}

bool IsFavoritesLocation(const std::wstring& moduleDirectory) {
    // The marker ends in a backslash, so a path ending in "\Favorites" does not match.
    return moduleDirectory.find(kFavoritesMarker) != std::wstring::npos;
}
