// The rules behind the install folder field: its default, the folder browser's suffix, the
// drive check and the run-location check. Pure text functions, so that the window only wires
// them to the controls, the registry and the shell.
#pragma once

#include <string>

// The product folder at the root of the system drive: the system directory cut at its first
// separator, followed by "\kavro" ("C:\Windows\system32" gives "C:\kavro").
std::wstring ProductFolderOnSystemDrive(const std::wstring& systemDirectory);

// The folder the field starts with: the earlier install's folder (EarlierInstallFolder) when
// there is one, otherwise the system-drive default.
std::wstring ChooseDefaultInstallFolder(const std::wstring& earlierFolder, const std::wstring& systemDirectory);

// What the folder browser puts into the field for a chosen folder: unchanged when it already
// contains "kavro" (case-sensitive) or is empty; "kavro" appended to a path that ends with "\"
// (a drive root); "\kavro" appended otherwise.
std::wstring AppendProductFolder(const std::wstring& chosenFolder);

// The drive component of a folder text: its first two characters when the second is ":",
// otherwise empty (relative text, UNC path, empty text).
std::wstring DriveComponent(const std::wstring& folder);

// Whether the installer's own directory lies in a Favorites folder ("\Favorites\" anywhere,
// case-sensitive).
bool IsFavoritesLocation(const std::wstring& moduleDirectory);
