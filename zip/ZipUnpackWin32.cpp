// Unpacking items to files: the Windows side of the reader.
#include <windows.h>

#include "zip/ZipArchive.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

void CreateFolderIfMissing(const std::wstring& path) {
    if (path.empty()) return;
    DWORD attr = GetFileAttributesW(path.c_str());
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) return;
    CreateDirectoryW(path.c_str(), nullptr);  // failures show up when the file is created
}

// Creates every missing folder of path from position `from` on, outermost first; `path` ends
// with the folder itself (a trailing separator is allowed).
void CreateFoldersAlong(const std::wstring& path, size_t from) {
    for (size_t i = from; i < path.size(); ++i) {
        if (IsSeparator(path[i]) && i > 0 && !IsSeparator(path[i - 1]) && path[i - 1] != L':')
            CreateFolderIfMissing(path.substr(0, i));
    }
    if (!path.empty() && !IsSeparator(path.back())) CreateFolderIfMissing(path);
}

class CFileHandle {
public:
    explicit CFileHandle(HANDLE h) : m_hFile(h) {}
    ~CFileHandle() {
        if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
    }
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;
    HANDLE Get() const { return m_hFile; }

private:
    HANDLE m_hFile;
};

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
    ZIPENTRY ze;
    GetZipItem(hz, index, &ze);  // kind, attributes, times and sizes; a damaged entry fails below

    const std::wstring base = za.baseFolder;
    const std::wstring item = SanitiseZipName(name);
    if (ze.attr & ZIP_ATTR_DIRECTORY) {
        std::wstring path = base + item;
        CreateFoldersAlong(path, 0);
        return ZR_OK;
    }

    size_t split = item.find_last_of(L"\\/");
    std::wstring dirPart = split == std::wstring::npos ? std::wstring() : item.substr(0, split + 1);
    std::wstring filePart = split == std::wstring::npos ? item : item.substr(split + 1);
    std::wstring baseFolder = base;
    while (baseFolder.size() > 1 && IsSeparator(baseFolder.back()) && baseFolder[baseFolder.size() - 2] != L':')
        baseFolder.pop_back();
    CreateFolderIfMissing(baseFolder);
    CreateFoldersAlong(base + dirPart, base.size());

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
    CFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attr, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) return ZR_NOFILE;

    ZRESULT r = ZR_OK;
    if (ze.unc_size != 0 && ZipSeekEntry(za, index) && za.current.uncSize > 0) {
        if (za.buffer.size() < ZIP_CHUNK) za.buffer.resize(ZIP_CHUNK);
        if (!za.stream) za.stream.reset(new CZipItemStream);
        CZipItemStream& stream = *za.stream;
        stream.Open(za);
        while (!stream.AtEnd()) {
            uint32_t got = 0;
            r = stream.Read(za.buffer.data(), ZIP_CHUNK, &got);
            if (r != ZR_OK) break;
            DWORD done = 0;
            if (!WriteFile(file.Get(), za.buffer.data(), got, &done, nullptr) || done != got) {
                r = ZR_WRITE;
                break;
            }
        }
        stream.Close();
    } else if (ze.unc_size != 0) {
        r = ZR_DATA;  // the item's central entry cannot be reached
    }
    if (r == ZR_OK) SetFileTime(file.Get(), &ze.ctime, &ze.atime, &ze.mtime);
    return r;
}
