// What an install leaves behind besides the unpacked files: the settings file with the
// distribution numbers, the shell-link shortcuts and the uninstall entry.
#pragma once

#include <windows.h>

#include <string>

#include "install/DistributionTag.h"
#include "install/ProductNames.h"
#include "install/VersionBlock.h"

// Creates or replaces the shell link linkPath pointing at target (only the target is set).
// Initialises COM on the calling thread and leaves it initialised. True once the link has
// been handed to the shell to be saved; false when the link object or its file interface
// cannot be obtained or the target cannot be set (nothing is saved then).
bool CreateShortcut(const std::wstring& target, const std::wstring& linkPath);

// The current user's desktop folder, "" when the shell does not give it.
std::wstring GetDesktopFolder();

// The current user's Start Menu folder itself (not created when missing); false when the
// shell does not give it.
bool GetStartMenuFolder(std::wstring& folder);

// The desktop and Start Menu folders as the install run asks for them: the lookups above, or
// what a test put in their place (InstallTestHooks).
std::wstring LookupDesktopFolder();
bool LookupStartMenuFolder(std::wstring& folder);

// Writes "agent" then "channel" into section "config" of folder + "\channel.ini", keeping
// whatever else the file holds. The first form takes the numbers from this process's own
// file name. A settings file that is a link, or has a second name, is not written through:
// false, with its path in refused. Other failures pass silently (true).
bool WriteChannelSettings(const std::wstring& folder, std::wstring& refused);
bool WriteChannelSettings(const std::wstring& folder, const DistributionNumbers& numbers, std::wstring& refused);

// Makes Start Menu + "\kavro" with "\Kavro.lnk" -> program and "\卸载Kavro.lnk" ->
// uninstaller. Nothing happens when the Start Menu folder is not given or cannot be created.
// True when both shortcuts were made.
bool CreateStartMenuShortcuts(const std::wstring& program, const std::wstring& uninstaller);

// Writes the values of the uninstall entry proper (UninstallEntry.h, EntryPart::Entry) for an
// install into folder with the program and desktop shortcut paths given (desktopLink "" for
// none); results are not looked at.
void WriteUninstallEntry(const std::wstring& folder, const std::wstring& program,
                         const std::wstring& desktopLink);

// The folder of the install that the uninstall entry records (its "UninstallString" cut at the
// uninstaller's name), "" when there is no entry, no such value or no folder in it.
std::wstring EarlierInstallFolder();

// The program list's details of the entry (EntryPart::Details), written after the values
// above: the version block's product, unpackedBytes and the build's quiet uninstall arguments.
void WriteUninstallDetails(const std::wstring& folder, const ProductVersionInfo& product,
                           ULONGLONG unpackedBytes, const std::wstring& quietUninstallArgs);
