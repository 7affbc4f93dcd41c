// Unpacking items to files: the Windows side of the reader.
#include "zip/ZipReader.h"

#include <windows.h>

#include <shlwapi.h>

#include <memory>
#include <vector>

#include "support/Handles.h"
#include "support/NoFollow.h"
#include "support/SystemHelpers.h"
#include "zip/ZipArchive.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The base folder as a path to open: without its trailing separators, but a drive's root keeps
// its own; an empty base is the current directory.
std::wstring BaseFolderPath(const std::wstring& base) {
    std::wstring folder = base;
    while (folder.size() > 1 && IsSeparator(folder.back()) && folder[folder.size() - 2] != L':')
        folder.pop_back();
    return folder.empty() ? std::wstring(L".") : folder;
}

// The steps of a relative folder path that name a folder: empty steps and "." (with any
// trailing dots and spaces, which Windows drops) change nothing.
std::vector<std::wstring> FolderSteps(const std::wstring& path) {
    std::vector<std::wstring> steps;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        std::wstring step = path.substr(start, end - start);
        if (!StoredName(step).empty()) steps.push_back(std::move(step));
        start = end + 1;
    }
    return steps;
}

// Folder handles share reading and writing but not deletion: while one is open, nobody can
// rename or remove the folder, nor put a link in its place.
const DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES;

// The folders from the base down to the item being unpacked, each checked once and then held
// open, so that the path text of the next item runs through exactly the folders checked.
struct HeldFolders {
    struct Folder {
        std::wstring step;
        CKernelHandle handle;
        std::wstring finalPath;
    };
    bool baseOpen = false;
    Folder base;
    std::vector<Folder> below;
    std::wstring refused;

    enum Result { Held, Missing, Refused };

    // Opens (creating it first when missing) and checks the base folder. A directory item makes
    // the base's missing parents too, a file item only the base itself.
    Result OpenBase(const std::wstring& baseText, bool mayBeLink, bool withParents = false) {
        if (baseOpen) return Held;
        const std::wstring path = BaseFolderPath(baseText);
        // Failures show below. The tree helper never creates a bare first name, so it gets the
        // absolute form: a relative base folder then grows like an absolute one.
        if (!PathIsDirectoryW(path.c_str()))
            withParents ? CreateDirectoryTree(GetFullPath(path)) : CreateDirectoryW(path.c_str(), nullptr);
        CKernelHandle handle(mayBeLink ? CreateFileW(path.c_str(), kFolderAccess, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                                       : OpenNoFollow(path, kFolderAccess, OPEN_EXISTING));
        if (!handle) return Missing;
        if (!mayBeLink && ClassifyOpenedAt(handle.Get(), path) != OpenedAs::Plain) return Refuse(path);
        std::wstring finalPath = FinalPathOf(handle.Get());
        if (finalPath.empty()) return Refuse(path);
        base.handle = std::move(handle);
        base.finalPath = std::move(finalPath);
        baseOpen = true;
        return Held;
    }

    // Holds every folder of steps below the base, creating the missing ones.
    Result Enter(const std::wstring& baseText, bool mayBeLink, const std::vector<std::wstring>& steps,
                 bool withParents = false) {
        const Result result = OpenBase(baseText, mayBeLink, withParents);
        if (result != Held) return result;
        size_t same = 0;
        while (same < below.size() && same < steps.size() && below[same].step == steps[same]) ++same;
        below.resize(same);
        std::wstring path = baseText;
        for (size_t i = 0; i < steps.size(); ++i) {
            path += steps[i];
            if (i >= same) {
                // A folder that cannot be made shows up when the file below it is created.
                CreateDirectoryW(path.c_str(), nullptr);
                CKernelHandle handle(OpenNoFollow(path, kFolderAccess, OPEN_EXISTING));
                if (!handle) return Missing;
                const std::wstring& parent = i == 0 ? base.finalPath : below[i - 1].finalPath;
                if (ClassifyOpened(handle.Get(), parent, steps[i]) != OpenedAs::Plain) return Refuse(path);
                std::wstring finalPath = FinalPathOf(handle.Get());
                if (finalPath.empty()) return Refuse(path);
                below.push_back({steps[i], std::move(handle), std::move(finalPath)});
            }
            path += L'\\';
        }
        return Held;
    }

    Result Refuse(const std::wstring& path) {
        refused = path;
        // Named as Windows writes paths, for the log.
        for (wchar_t& c : refused)
            if (c == L'/') c = L'\\';
        return Refused;
    }
};

HeldFolders& HeldFoldersOf(ZipArchive& za) {
    if (!za.writeState) za.writeState = std::make_shared<HeldFolders>();
    return *static_cast<HeldFolders*>(za.writeState.get());
}

// Windows refuses to replace a read-only file, or a hidden or system file by one without that
// attribute. Refuse it here too, so that a file system or a privileged process that would let
// the replacement through changes nothing.
bool MayReplace(HANDLE file, DWORD attr) {
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(file, &info)) return false;
    const DWORD existing = info.dwFileAttributes;
    if (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
    return !(existing & ~attr & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

// An existing file takes the place of a new one as CREATE_ALWAYS would make it: emptied, with
// the item's attributes.
bool Renew(HANDLE file, DWORD attr) {
    if (!SetEndOfFile(file)) return false;
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = (attr & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_ARCHIVE;
    SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
    return true;
}

}  // namespace

ZRESULT SetZipBaseFolder(HZIP hz, const wchar_t* folder, ZipBaseFolder kind) {
    if (hz == nullptr || folder == nullptr) return ZR_ARGS;
    std::wstring base(folder);
    // A longer folder would have to be cut, and the items would land somewhere else.
    if (base.size() > size_t(ZIP_MAX_NAME - 1)) return ZR_ARGS;
    if (!base.empty() && !IsSeparator(base.back())) base += L'/';
    hz->baseFolder = base;
    hz->baseMayBeLink = kind == ZipBaseFolder::MayBeLink;
    hz->writeState.reset();
    return ZR_OK;
}

ZRESULT CheckZipBaseFolder(HZIP hz) {
    if (hz == nullptr) return ZR_ARGS;
    return HeldFoldersOf(*hz).OpenBase(hz->baseFolder, hz->baseMayBeLink) == HeldFolders::Refused ? ZR_NOFILE : ZR_OK;
}

const wchar_t* ZipRefusedPath(HZIP hz) {
    if (hz == nullptr || !hz->writeState) return L"";
    return static_cast<HeldFolders*>(hz->writeState.get())->refused.c_str();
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
    HeldFolders& folders = HeldFoldersOf(za);
    // A folder that cannot be made is not reported: the first file below it cannot be
    // created. A folder or file that is a link is: nothing is written through it.
    if (ze.attr & ZIP_ATTR_DIRECTORY)
        return folders.Enter(base, za.baseMayBeLink, FolderSteps(item), true) == HeldFolders::Refused ? ZR_NOFILE
                                                                                                    : ZR_OK;

    // A name made of nothing but steps out of the folder leaves no file name: the path would be
    // the base folder itself, which is never created as a file.
    if (item.empty()) return ZR_NOFILE;

    size_t split = item.find_last_of(L"\\/");
    std::wstring dirPart = split == std::wstring::npos ? std::wstring() : item.substr(0, split + 1);
    std::wstring filePart = split == std::wstring::npos ? item : item.substr(split + 1);
    if (folders.Enter(base, za.baseMayBeLink, FolderSteps(dirPart)) != HeldFolders::Held) return ZR_NOFILE;

    DWORD attr = ze.attr & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_ARCHIVE);
    if (attr == 0) attr = FILE_ATTRIBUTE_NORMAL;
    const std::wstring path = base + dirPart + filePart;
    // A new file is made as such; a file already there is opened itself, never a link in its
    // place, and replaced only when it has this one name.
    bool created = false;
    OpenedAs kind = OpenedAs::Unknown;
    CKernelHandle file(OpenPlainFile(path, GENERIC_WRITE, 0, attr, created, kind));
    if (!file) {
        if (kind == OpenedAs::Link || kind == OpenedAs::ManyNames) folders.Refuse(path);
        return ZR_NOFILE;
    }
    // A device (a DOS device name) has nothing to cut and no attributes to take.
    if (!created && GetFileType(file.Get()) == FILE_TYPE_DISK && (!MayReplace(file.Get(), attr) || !Renew(file.Get(), attr)))
        return ZR_NOFILE;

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
