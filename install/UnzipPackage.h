// Unpacks a ZIP archive that lies in memory into a folder (the install's payload).
#pragma once

#include <windows.h>

#include <string>

#include "zip/ZipReader.h"

// Error numbers of the extraction; the user sees them in decimal behind "err=". Past the first
// two, they are the reader's own result codes, passed on unchanged.
const long UNZIP_ERR_NO_DATA = 2;              // no archive bytes (null pointer or size 0)
const long UNZIP_ERR_OPEN = 3;                 // the archive cannot be opened
const long UNZIP_ERR_CREATE_FILE = ZR_NOFILE;  // 512: an item's target file cannot be created
const long UNZIP_ERR_WRITE = ZR_WRITE;         // 1024: writing an item's data failed
const long UNZIP_ERR_PASSWORD = ZR_PASSWORD;   // 4096: an encrypted item's password check failed
const long UNZIP_ERR_ARGS = ZR_ARGS;           // 65536: an item index outside the archive
const long UNZIP_ERR_DATA = ZR_DATA;           // 83886080: an item's data cannot be read or decompressed

class CUnzipPackage {
public:
    // Creates the folder tree, then unpacks every item in central-directory order. Returns
    // true when every item was unpacked; otherwise false with error set (error is left
    // alone on success). Files unpacked before a failure stay; nothing is deleted.
    // folderKind says whether the folder itself may be a link (see ZipBaseFolder); nothing
    // below it may, and a file with a second name is not replaced: either stops the extraction
    // at that item with UNZIP_ERR_CREATE_FILE, and RefusedPath names it.
    bool UnzipFromMemory(const void* data, DWORD size, const std::wstring& folder, long& error,
                         const char* password = nullptr, ZipBaseFolder folderKind = ZipBaseFolder::MayBeLink);

    // Where the last call refused to write through a link; empty when it did not.
    const std::wstring& RefusedPath() const { return m_strRefusedPath; }

    // What the last call unpacked: the sum of the uncompressed sizes of its items.
    ULONGLONG UnpackedBytes() const { return m_nUnpackedBytes; }

private:
    ULONGLONG m_nUnpackedBytes = 0;
    std::wstring m_strRefusedPath;
};
