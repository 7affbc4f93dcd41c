#include "Uninstaller.h"

#include "UninstallList.h"
#include "install/InstallLayout.h"
#include "install/UninstallCommand.h"
#include "install/UninstallEntry.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>

#include <algorithm>

namespace {

// Owns one open key and closes it at the end of the scope. Use an object for a single Open, since
// a second one would overwrite m_hKey without closing it.
class CRegKey {
public:
    CRegKey() = default;
    ~CRegKey() {
        if (m_hKey != nullptr) RegCloseKey(m_hKey);
    }
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    bool Open(HKEY root, const wchar_t* subKey, REGSAM access) {
        return RegOpenKeyExW(root, subKey, 0, access, &m_hKey) == ERROR_SUCCESS;
    }
    HKEY Get() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};

class CSnapshot {
public:
    explicit CSnapshot(HANDLE h) : m_h(h) {}
    ~CSnapshot() {
        // CreateToolhelp32Snapshot reports failure as INVALID_HANDLE_VALUE, not null, so that is
        // the value to leave unclosed.
        if (m_h != INVALID_HANDLE_VALUE) CloseHandle(m_h);
    }
    CSnapshot(const CSnapshot&) = delete;
    CSnapshot& operator=(const CSnapshot&) = delete;
    HANDLE Get() const { return m_h; }

private:
    HANDLE m_h;
};

// Owns one COM reference. Put hands out the bare address for an out-parameter and releases
// nothing, so it is meant for an object that is still empty. The reference received is adopted
// without AddRef.
template <typename T>
class CComRef {
public:
    CComRef() = default;
    ~CComRef() {
        if (m_p != nullptr) m_p->Release();
    }
    CComRef(const CComRef&) = delete;
    CComRef& operator=(const CComRef&) = delete;
    T** Put() { return &m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// An ordinal comparison does not depend on the user's language, which suits paths and file names.
bool SameText(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

bool ReadStringValue(HKEY key, const wchar_t* name, std::wstring& value) {
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    // Registry strings may be stored without a terminating zero, so one extra character is
    // reserved. "C:\a" stored with its zero takes 10 bytes, which gives a buffer of 6 characters;
    // the cut at the first zero then leaves 4.
    std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&data[0]), &bytes) !=
        ERROR_SUCCESS)
        return false;
    data.resize(wcsnlen(data.c_str(), data.size()));
    value = data;
    return true;
}

std::wstring ShellFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return std::wstring();
    return path;
}

// Despite the name this is true for folders too, and the folder removal relies on that.
bool FileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A missing file counts as success here. Callers that count removals therefore test FileExists
// first.
bool DeleteOneFile(const std::wstring& path) {
    DWORD attr = GetFileAttributesW(path.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) return true;  // gone already
    // DeleteFileW refuses a read-only file, so the attribute has to go first.
    if (attr & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), attr & ~FILE_ATTRIBUTE_READONLY);
    return DeleteFileW(path.c_str()) != FALSE;
}

// Tells whether the folder holds nothing besides the name given in except; an empty except ignores
// nothing. A folder that cannot be searched is reported as not empty, which keeps callers from
// removing it.
bool FolderIsEmpty(const std::wstring& folder, const std::wstring& except) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool empty = true;
    do {
        std::wstring name = fd.cFileName;
        // In a do-while loop, continue goes to the condition, so FindNextFileW still moves on to
        // the next name.
        if (name == L"." || name == L"..") continue;
        if (!except.empty() && SameText(name, except)) continue;
        empty = false;
    } while (empty && FindNextFileW(h, &fd));
    FindClose(h);
    return empty;
}

// Counts separators, so a folder always scores higher than its parent: "C:\App\a" gives 2 and
// "C:\App\a\b" gives 3. It relies on the parser having turned "/" into "\".
size_t Depth(const std::wstring& path) {
    return static_cast<size_t>(std::count(path.begin(), path.end(), L'\\'));
}

}  // namespace

// Works on the text alone, so the path need not exist. The measuring call counts the terminating
// zero and the second does not: "C:\App\bin\" gives 12, then 11, and trimming leaves 10
// characters. The limit of 3 keeps the separator of a root such as "C:\". A relative path is
// completed from the current folder.
std::wstring NormalisePath(const std::wstring& path) {
    if (path.empty()) return std::wstring();
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return std::wstring();
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, &full[0], nullptr);
    full.resize(n);
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    return full;
}

bool IsInsideFolder(const std::wstring& path, const std::wstring& folder) {
    std::wstring f = folder;
    if (f.size() == 2 && f[1] == L':') f += L'\\';  // "C:" alone would mean C:'s current folder
    std::wstring p = NormalisePath(path);
    f = NormalisePath(f);
    if (p.empty() || f.empty()) return false;
    // The closing separator makes the match end at a whole folder name. Without it
    // "C:\Apple\x.exe" would count as inside "C:\App".
    if (f.back() != L'\\') f += L'\\';
    // The path must be longer than the prefix, so the folder is not inside itself.
    return p.size() > f.size() && SameText(p.substr(0, f.size()), f);
}

std::wstring ReadShortcutTarget(const std::wstring& linkPath) {
    CComRef<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link.Put()))))
        return std::wstring();
    CComRef<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Put()))))
        return std::wstring();
    if (FAILED(file->Load(linkPath.c_str(), STGM_READ))) return std::wstring();
    wchar_t target[MAX_PATH] = {};
    // S_FALSE means the link has no file path, yet FAILED would let it through, hence the
    // comparison with S_OK.
    if (link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH) != S_OK) return std::wstring();
    return target;
}

// An empty selfPath leaves both members empty, and Run then stops before removing anything.
CUninstaller::CUninstaller(const std::wstring& selfPath) : m_strSelf(NormalisePath(selfPath)) {
    size_t cut = m_strSelf.find_last_of(L'\\');
    // Without a trailing separator, also for a drive root ("C:"), so that names join with "\".
    m_strFolder = cut == std::wstring::npos ? std::wstring() : m_strSelf.substr(0, cut);
}

bool CUninstaller::IsProductRunning() const {
    const std::wstring product = NormalisePath(ProgramPath(m_strFolder));
    CSnapshot snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.Get() == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W pe = {};
    pe.dwSize = sizeof(pe);
    for (BOOL more = Process32FirstW(snapshot.Get(), &pe); more; more = Process32NextW(snapshot.Get(), &pe)) {
        if (!SameText(pe.szExeFile, kProductExeName)) continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pe.th32ProcessID);
        if (process == nullptr) continue;
        wchar_t image[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        bool ours =
            QueryFullProcessImageNameW(process, 0, image, &size) && SameText(NormalisePath(image), product);
        CloseHandle(process);
        if (ours) return true;
    }
    return false;
}

UninstallResult CUninstaller::Run() {
    UninstallResult result;
    std::vector<UninstallEntry> entries;
    if (m_strFolder.empty() || !ReadUninstallList(UninstallListPath(m_strFolder), entries)) {
        result.failures.push_back(UninstallListPath(m_strFolder));
        return result;  // without the list nothing is known to be ours
    }
    result.listRead = true;

    std::wstring recordedDesktopLink;
    ReadOwnUninstallEntry(recordedDesktopLink);
    RemoveShortcuts(recordedDesktopLink, result);
    RemoveUninstallEntry(result);

    const std::wstring settings = SettingsFilePath(m_strFolder);
    if (FileExists(settings)) {
        if (DeleteOneFile(settings))
            ++result.removed;
        else
            result.failures.push_back(settings);
    }
    RemovePayload(entries, result);
    RemoveSelfAndFolder(result);
    return result;
}

// Deletes files during the first pass and only collects the folders, so the order of lines in the
// list does not matter.
void CUninstaller::RemovePayload(const std::vector<UninstallEntry>& entries, UninstallResult& result) {
    std::vector<std::wstring> folders;
    for (const UninstallEntry& entry : entries) {
        std::wstring path = m_strFolder + L"\\" + entry.path;
        if (entry.folder) {
            folders.push_back(path);
            continue;
        }
        if (SameText(NormalisePath(path), m_strSelf)) continue;  // last, see RemoveSelfAndFolder
        // An entry that is already gone is neither a removal nor a failure.
        if (!FileExists(path)) continue;
        if (DeleteOneFile(path))
            ++result.removed;
        else
            result.failures.push_back(path);
    }
    // Deepest first; a folder that still holds something of the user's stays.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const std::wstring& a, const std::wstring& b) { return Depth(a) > Depth(b); });
    for (const std::wstring& folder : folders) {
        // Emptiness is tested just before each removal, when the subfolders listed have had their
        // turn. A folder that is not empty is skipped without recording a failure.
        if (!FileExists(folder) || !FolderIsEmpty(folder, std::wstring())) continue;
        if (RemoveDirectoryW(folder.c_str()))
            ++result.removed;
        else
            result.failures.push_back(folder);
    }
}

void CUninstaller::RemoveShortcut(const std::wstring& linkPath, UninstallResult& result) {
    if (linkPath.empty() || !FileExists(linkPath)) return;
    // A shortcut of the same name that leads elsewhere belongs to someone else.
    std::wstring target = ReadShortcutTarget(linkPath);
    // An unreadable target proves nothing about ownership, so such a shortcut is kept and not
    // reported.
    if (target.empty() || !IsInsideFolder(target, m_strFolder)) return;
    if (DeleteOneFile(linkPath))
        ++result.removed;
    else
        result.failures.push_back(linkPath);
}

void CUninstaller::RemoveShortcuts(const std::wstring& recordedDesktopLink, UninstallResult& result) {
    // The recorded path may be the same as the default desktop path below; the second call then
    // finds the file gone and returns.
    RemoveShortcut(recordedDesktopLink, result);
    std::wstring desktop = ShellFolder(CSIDL_DESKTOPDIRECTORY);
    if (!desktop.empty()) RemoveShortcut(desktop + L"\\" + kProductLinkName, result);

    std::wstring startMenu = ShellFolder(CSIDL_STARTMENU);
    if (startMenu.empty()) return;
    std::wstring folder = startMenu + L"\\" + kStartMenuFolderName;
    RemoveShortcut(folder + L"\\" + kProductLinkName, result);
    RemoveShortcut(folder + L"\\" + kUninstallLinkName, result);
    // Has to follow the two shortcut removals, which are what can leave this folder empty.
    if (FileExists(folder) && FolderIsEmpty(folder, std::wstring())) {
        if (RemoveDirectoryW(folder.c_str()))
            ++result.removed;
        else
            result.failures.push_back(folder);
    }
}

bool CUninstaller::ReadOwnUninstallEntry(std::wstring& desktopLink) const {
    CRegKey key;
    if (!key.Open(HKEY_LOCAL_MACHINE, kUninstallKeyPath, KEY_QUERY_VALUE)) return false;
    std::wstring command;
    if (!ReadStringValue(key.Get(), EntryValueName(EntrySource::UninstallCommand), command)) return false;
    // The entry belongs to this install only when it names this very uninstaller.
    // Written quoted when the path holds a space, bare by earlier installers.
    if (!SameText(NormalisePath(UninstallerPathOf(command)), m_strSelf)) return false;
    if (!ReadStringValue(key.Get(), EntryValueName(EntrySource::DesktopLink), desktopLink)) desktopLink.clear();
    return true;
}

void CUninstaller::RemoveUninstallEntry(UninstallResult& result) {
    std::wstring unused;
    if (!ReadOwnUninstallEntry(unused)) return;
    {
        CRegKey key;
        if (!key.Open(HKEY_LOCAL_MACHINE, kUninstallKeyPath, KEY_QUERY_VALUE | KEY_SET_VALUE)) {
            result.failures.push_back(std::wstring(L"HKLM\\") + kUninstallKeyPath);
            return;
        }
        // Every value the installer may have written; one that this install did not write is
        // not there to delete.
        for (const EntryValue& value : kUninstallEntryValues) {
            const wchar_t* name = value.name;
            LONG rc = RegDeleteValueW(key.Get(), name);
            if (rc == ERROR_SUCCESS)
                ++result.removed;
            else if (rc != ERROR_FILE_NOT_FOUND)
                result.failures.push_back(std::wstring(L"HKLM\\") + kUninstallKeyPath + L"\\" + name);
        }
        DWORD subKeys = 0, values = 0;
        if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                             nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
            subKeys != 0 || values != 0)
            return;  // someone else keeps something there
    }
    if (RegDeleteKeyW(HKEY_LOCAL_MACHINE, kUninstallKeyPath) == ERROR_SUCCESS)
        ++result.removed;
    else
        result.failures.push_back(std::wstring(L"HKLM\\") + kUninstallKeyPath);
}

void CUninstaller::RemoveSelfAndFolder(UninstallResult& result) {
    // Windows normally refuses to delete the image of a running program, so the usual way is the
    // branch below: a null destination makes MoveFileExW delete the file at the next restart.
    if (DeleteOneFile(m_strSelf)) {
        result.selfDeleted = true;
    } else if (MoveFileExW(m_strSelf.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
        result.selfScheduled = true;
    } else {
        result.failures.push_back(m_strSelf);
    }
    if (result.selfDeleted) {
        // A folder that stays here is not added to the failures.
        if (FolderIsEmpty(m_strFolder, std::wstring()) && RemoveDirectoryW(m_strFolder.c_str()))
            ++result.removed;
    } else if (result.selfScheduled) {
        // Entries of a delayed removal run in order: the file first, then its emptied folder.
        const wchar_t* self = m_strSelf.c_str() + m_strFolder.size() + 1;
        // The uninstaller's file is still on disk until the restart, so it is left out of the
        // test. With any other file present the folder is not scheduled.
        if (FolderIsEmpty(m_strFolder, self))
            MoveFileExW(m_strFolder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
}
