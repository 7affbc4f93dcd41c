// Where the product's files lie in an install folder. Every path under the folder is built
// here, as the folder text with a separator and the name appended and nothing normalised: a
// folder typed with a trailing "\" gives a doubled separator, and the same text is used for the
// files, the shortcuts' targets and the uninstall entry alike.
#pragma once

#include <string>

#include "install/ProductNames.h"

// The product's program, which the shortcuts and the finished page start.
inline std::wstring ProgramPath(const std::wstring& folder) { return folder + L"\\" + kProductExeName; }

// The product's uninstaller, which the uninstall entry and the Start Menu's uninstall link name.
inline std::wstring UninstallerPath(const std::wstring& folder) { return folder + L"\\" + kUninstallerExeName; }

// The settings file with the distribution numbers.
inline std::wstring SettingsFilePath(const std::wstring& folder) { return folder + L"\\" + kSettingsFileName; }

// The uninstaller's list of what the payload put in place.
inline std::wstring UninstallListPath(const std::wstring& folder) { return folder + L"\\" + kUninstallListName; }
