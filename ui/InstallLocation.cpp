#include "ui/InstallLocation.h"

namespace {
const wchar_t kSeparators[] = L"\\/";
const wchar_t kProductWord[] = L"kavro";
const wchar_t kProductSubFolder[] = L"\\kavro";
const wchar_t kFavoritesMarker[] = L"\\Favorites\\";
}  // namespace

std::wstring ProductFolderOnSystemDrive(const std::wstring& systemDirectory) {
    const std::wstring::size_type cut = systemDirectory.find_first_of(kSeparators);
    // With no separator, cut is npos and substr keeps the whole text.
    return systemDirectory.substr(0, cut) + kProductSubFolder;
}

std::wstring ChooseDefaultInstallFolder(const std::wstring& earlierFolder, const std::wstring& systemDirectory) {
    return earlierFolder.empty() ? ProductFolderOnSystemDrive(systemDirectory) : earlierFolder;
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
