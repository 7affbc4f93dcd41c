// The archive reader's value types: characters, times, result codes, attributes and the
// item information. The reader's parts share them without the reader's functions.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
typedef wchar_t ZipChar;       // UTF-16 code unit
typedef FILETIME ZipFileTime;  // UTC
#else
typedef char16_t ZipChar;
struct ZipFileTime {
    uint32_t dwLowDateTime;
    uint32_t dwHighDateTime;
};
#endif

// Result codes. The non-zero values that extraction passes on to its caller are the
// extraction error numbers the installer reports to the user.
typedef int32_t ZRESULT;
enum : int32_t {
    ZR_OK = 0,
    ZR_NOTFOUND = 0x00000100,  // no item with that name
    ZR_NOFILE = 0x00000200,    // the target file cannot be created
    ZR_WRITE = 0x00000400,     // writing the target file failed
    ZR_PASSWORD = 0x00001000,  // an encrypted item's password check failed
    ZR_CORRUPT = 0x00002000,   // the local header does not match the central entry
    ZR_ARGS = 0x00010000,      // bad handle, index or argument
    ZR_MEMSIZE = 0x00020000,   // the caller's buffer is too small for the item
    ZR_DATA = 0x05000000,      // the item's data cannot be read or decompressed
};

// Windows file attributes as the item information reports them.
enum : uint32_t {
    ZIP_ATTR_READONLY = 0x01,
    ZIP_ATTR_HIDDEN = 0x02,
    ZIP_ATTR_SYSTEM = 0x04,
    ZIP_ATTR_DIRECTORY = 0x10,
    ZIP_ATTR_ARCHIVE = 0x20,
};

const int ZIP_MAX_NAME = 260;  // name slots: at most 259 characters and the NUL

// Item information. For index -1, `index` holds the number of items and the rest is 0.
struct ZIPENTRY {
    int32_t index;
    ZipChar name[ZIP_MAX_NAME];  // sanitised: relative, never leaves the base folder
    uint32_t attr;
    ZipFileTime atime;
    ZipFileTime ctime;
    ZipFileTime mtime;
    int32_t comp_size;
    int32_t unc_size;
};
