// Opening what lies at a path without going through a link that someone else put there.
//
// The installer runs elevated in folders that a standard user can prepare: its own folder and
// the install folder. A junction, symbolic link or mount point there would lead its writes
// elsewhere, and a file with a second name (a hard link) would carry them into another file.
// Whether something is such a link is judged by the handle that was opened, never by a name
// looked up earlier: the reparse attribute of the opened object (where the system opens the
// link itself), and the path the opened object really has (where the system followed it all
// the same, as Wine does with Unix symbolic links). A handle opened here shares no delete
// access, so while it stays open nobody can rename, remove or replace what it holds.
#pragma once

#include <windows.h>

#include <string>

// What an opened object turned out to be.
enum class OpenedAs {
    Plain,      // the very file or folder that was named, with that one name
    Link,       // a reparse point, or an object that lies at another path
    ManyNames,  // a file with more than one name (a hard link)
    Unknown,    // the system would not say what it is
};

// Opens path with FILE_FLAG_OPEN_REPARSE_POINT (and FILE_FLAG_BACKUP_SEMANTICS, so that a
// folder opens too), sharing read and write but never delete. INVALID_HANDLE_VALUE on failure,
// with the system's error.
HANDLE OpenNoFollow(const std::wstring& path, DWORD access, DWORD disposition, DWORD attributes = 0);

// Creates path as a new file (CREATE_NEW never follows a link, not even a dangling one), or
// else opens the file that is there without following a link and judges it. Returns the handle
// only for a new file or a plain one (kind Plain); otherwise INVALID_HANDLE_VALUE with kind
// saying why (Unknown also when the open itself failed). created tells a new file.
HANDLE OpenPlainFile(const std::wstring& path, DWORD access, DWORD share, DWORD attributes, bool& created,
                     OpenedAs& kind);

// The path the system gives for an opened object, in plain DOS form ("C:\dir", "\\server\share"),
// or empty when it gives none.
std::wstring FinalPathOf(HANDLE handle);

// The name a step of a path really gets: Windows drops trailing dots and spaces.
std::wstring StoredName(const std::wstring& step);

// Judges an opened object against the path it must have: folderPath (the final path of the
// folder it was opened in, as FinalPathOf gives it) + "\" + name.
OpenedAs ClassifyOpened(HANDLE handle, const std::wstring& folderPath, const std::wstring& name);

// The same, for an object opened by its full path: its folder's final path is looked up from a
// handle on that folder (opened following links, as the folder is not the object judged).
OpenedAs ClassifyOpenedAt(HANDLE handle, const std::wstring& path);
