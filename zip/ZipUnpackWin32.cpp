// Unpacking items to files: the Windows side of the reader.
#include "zip/ZipReader.h"

#include <windows.h>

#include <shlwapi.h>

#include "support/Handles.h"
#include "support/SystemHelpers.h"
#include "zip/ZipArchive.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The base folder itself when it is missing, never its parents. True when it then stands;
// an empty base is the current directory.
bool CreateBaseFolder(const std::wstring& base) {
    std::wstring folder = base;
    while (folder.size() > 1 && IsSeparator(folder.back()) && folder[folder.size() - 2] != L':')
        folder.pop_back();
    if (folder.empty() || PathIsDirectoryW(folder.c_str())) return true;
    // Failures show up when the file is created.
    return CreateDirectoryW(folder.c_str(), nullptr) || PathIsDirectoryW(folder.c_str());
}

// Every missing folder along path, outermost first. The tree helper never creates a bare first
// name, so it gets the absolute form: a relative base folder then grows like an absolute one.
void CreateFoldersAlong(const std::wstring& path) {
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    DWORD length = size ? GetFullPathNameW(path.c_str(), size, &full[0], nullptr) : 0;
    if (length == 0 || length >= size) return;
    full.resize(length);
    CreateDirectoryTree(full);
}

}  // namespace

ZRESULT SetZipBaseFolder(HZIP hz, const wchar_t* folder) {
    if (hz == nullptr || folder == nullptr) return ZR_ARGS;
    std::wstring base(folder);
    // A longer folder would have to be cut, and the items would land somewhere else.
    if (base.size() > size_t(ZIP_MAX_NAME - 1)) return ZR_ARGS;
    if (!base.empty() && !IsSeparator(base.back())) base += L'/';
    hz->baseFolder = base;
    return ZR_OK;
}

ZRESULT UnzipItemToFile(HZIP hz, int index, const wchar_t* name) {
    if (hz == nullptr || name == nullptr) return ZR_ARGS;
    ZipArchive& za = *hz;
    if (index < 0 || uint32_t(index) >= za.dir.count) return ZR_ARGS;
    // A central entry that cannot be reached, or one without a name, is damage, whatever name
    // the caller gives it.
    if (!ZipSeekEntry(za, index) || za.current.nameLen == 0) return ZR_DATA;
    ZIPENTRY ze;
    GetZipItem(hz, index, &ze);  // kind, attributes, times and sizes; a damaged entry fails below

    const std::wstring base = za.baseFolder;
    const std::wstring item = SanitiseZipName(name);
    // A folder that cannot be made is not reported: the first file below it cannot be
    // created. A directory item makes every folder on its way; a file item only the base
    // folder itself and, once that stands, the folders below it.
    if (ze.attr & ZIP_ATTR_DIRECTORY) {
        CreateFoldersAlong(base + item);
        return ZR_OK;
    }

    // A name made of nothing but steps out of the folder leaves no file name: the path would be
    // the base folder itself, which is never created as a file.
    if (item.empty()) return ZR_NOFILE;

    size_t split = item.find_last_of(L"\\/");
    std::wstring dirPart = split == std::wstring::npos ? std::wstring() : item.substr(0, split + 1);
    std::wstring filePart = split == std::wstring::npos ? item : item.substr(split + 1);
    if (CreateBaseFolder(base) && !dirPart.empty()) CreateFoldersAlong(base + dirPart);

    DWORD attr = ze.attr & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_ARCHIVE);
    if (attr == 0) attr = FILE_ATTRIBUTE_NORMAL;
    const std::wstring path = base + dirPart + filePart;
    // Windows refuses to replace a read-only file, or a hidden or system file by one without
    // that attribute. Refuse it here too, so that a file system or a privileged process that
    // would let the replacement through changes nothing.
    DWORD existing = GetFileAttributesW(path.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && !(existing & FILE_ATTRIBUTE_DIRECTORY)) {
        if ((existing & FILE_ATTRIBUTE_READONLY) ||
            (existing & ~attr & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
            return ZR_NOFILE;
    }
    CKernelHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attr, nullptr));
    if (!file) return ZR_NOFILE;

    ZRESULT r = ZR_OK;
    // An entry whose information could not be read reports no size: the file stays empty.
    if (ze.unc_size != 0) {
        r = ZipForEachChunk(za, index, [&file](const uint8_t* chunk, uint32_t n) {
            DWORD done = 0;
            if (!WriteFile(file.Get(), chunk, n, &done, nullptr) || done != n) return ZR_WRITE;
            return ZR_OK;
        });
    }
    if (r == ZR_OK) SetFileTime(file.Get(), &ze.ctime, &ze.atime, &ze.mtime);
    return r;
}
