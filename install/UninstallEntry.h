// What the uninstall entry holds: one row per value, in the order the values are written. The
// registration writes from these rows, the product's uninstaller deletes by them and the tests
// expect by them, so a value added here is written, removed and checked with no other list to
// keep in step.
#pragma once

#include <windows.h>

// Where a value's data comes from.
enum class EntrySource {
    ProductName,            // the fixed "kavro"
    UninstallCommand,       // the uninstaller's command line (quoted when its path holds a space)
    Program,                // the program's path
    DesktopLink,            // the desktop shortcut's path; not written without one
    ProductVersion,         // the version block's product version; not written without one
    Publisher,              // the version block's company name; not written without one
    Folder,                 // the install folder
    EstimatedSize,          // the unpacked bytes in KiB, rounded up
    One,                    // the number 1
    QuietUninstallCommand,  // the quoted uninstaller and the build's quiet arguments; not written without them
    VersionMajor,           // the product version's first number; not written without a version
    VersionMinor,           // its second number; likewise
};

// Which of the two writes a value belongs to: the entry proper, written right after the
// shortcuts, or the program list's details, written once the version block has been read.
enum class EntryPart { Entry, Details };

struct EntryValue {
    const wchar_t* name;
    DWORD type;  // REG_SZ (stored with its terminating zero) or REG_DWORD
    EntrySource source;
    EntryPart part;
};

inline constexpr EntryValue kUninstallEntryValues[] = {
    {L"DisplayName", REG_SZ, EntrySource::ProductName, EntryPart::Entry},
    {L"UninstallString", REG_SZ, EntrySource::UninstallCommand, EntryPart::Entry},
    {L"DisplayIcon", REG_SZ, EntrySource::Program, EntryPart::Entry},
    {L"DisplayShortcut", REG_SZ, EntrySource::DesktopLink, EntryPart::Entry},
    {L"DisplayVersion", REG_SZ, EntrySource::ProductVersion, EntryPart::Details},
    {L"Publisher", REG_SZ, EntrySource::Publisher, EntryPart::Details},
    {L"InstallLocation", REG_SZ, EntrySource::Folder, EntryPart::Details},
    {L"EstimatedSize", REG_DWORD, EntrySource::EstimatedSize, EntryPart::Details},
    {L"NoModify", REG_DWORD, EntrySource::One, EntryPart::Details},
    {L"NoRepair", REG_DWORD, EntrySource::One, EntryPart::Details},
    {L"QuietUninstallString", REG_SZ, EntrySource::QuietUninstallCommand, EntryPart::Details},
    {L"VersionMajor", REG_DWORD, EntrySource::VersionMajor, EntryPart::Details},
    {L"VersionMinor", REG_DWORD, EntrySource::VersionMinor, EntryPart::Details},
};

// The name of the (first) value filled from source, which is there for every source but One.
constexpr const wchar_t* EntryValueName(EntrySource source) {
    for (const EntryValue& value : kUninstallEntryValues)
        if (value.source == source) return value.name;
    return nullptr;
}
