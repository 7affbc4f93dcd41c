#include "support/NoFollow.h"

#include "support/Handles.h"

namespace {

const wchar_t kLocalPrefix[] = L"\\\\?\\";
const wchar_t kUncPrefix[] = L"\\\\?\\UNC\\";

bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.compare(0, wcslen(prefix), prefix) == 0; }

bool SamePath(const std::wstring& a, const std::wstring& b) {
    // Windows compares names without regard to case, letter by letter.
    return a.size() == b.size() &&
           ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

}  // namespace

HANDLE OpenNoFollow(const std::wstring& path, DWORD access, DWORD disposition, DWORD attributes) {
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                         attributes | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::wstring FinalPathOf(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(handle, &path[0], static_cast<DWORD>(path.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return std::wstring();
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.assign(n + 1, L'\0');
    }
    if (StartsWith(path, kUncPrefix)) return L"\\\\" + path.substr(wcslen(kUncPrefix));
    if (StartsWith(path, kLocalPrefix)) return path.substr(wcslen(kLocalPrefix));
    return path;
}

std::wstring StoredName(const std::wstring& step) {
    const std::wstring::size_type end = step.find_last_not_of(L". ");
    return end == std::wstring::npos ? std::wstring() : step.substr(0, end + 1);
}

OpenedAs ClassifyOpened(HANDLE handle, const std::wstring& folderPath, const std::wstring& name) {
    BY_HANDLE_FILE_INFORMATION info = {};
    // A character device (a DOS device name, or a Unix one under Wine) is no file system
    // object: no link stands in its place, and what goes to it reaches no other file.
    if (!::GetFileInformationByHandle(handle, &info))
        return ::GetFileType(handle) == FILE_TYPE_CHAR ? OpenedAs::Plain : OpenedAs::Unknown;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return OpenedAs::Link;
    const std::wstring actual = FinalPathOf(handle);
    if (actual.empty() || folderPath.empty()) return OpenedAs::Unknown;
    std::wstring expected = folderPath;
    if (expected.back() != L'\\') expected += L'\\';
    expected += StoredName(name);
    if (!SamePath(actual, expected)) return OpenedAs::Link;
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && info.nNumberOfLinks > 1) return OpenedAs::ManyNames;
    return OpenedAs::Plain;
}

OpenedAs ClassifyOpenedAt(HANDLE handle, const std::wstring& path) {
    const std::wstring::size_type cut = path.find_last_of(L"\\/");
    std::wstring folder = cut == std::wstring::npos ? std::wstring(L".") : path.substr(0, cut + 1);
    const std::wstring name = cut == std::wstring::npos ? path : path.substr(cut + 1);
    CKernelHandle parent(::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!parent) return OpenedAs::Unknown;
    return ClassifyOpened(handle, FinalPathOf(parent.Get()), name);
}

HANDLE OpenPlainFile(const std::wstring& path, DWORD access, DWORD share, DWORD attributes, bool& created,
                     OpenedAs& kind) {
    created = false;
    kind = OpenedAs::Unknown;
    HANDLE file = ::CreateFileW(path.c_str(), access, share, nullptr, CREATE_NEW,
                                attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        created = true;
        kind = OpenedAs::Plain;
        return file;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
    CKernelHandle existing(::CreateFileW(path.c_str(), access | FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!existing) {
        // Something stands at the name that cannot be opened as itself: a link that leads
        // nowhere, where the system follows links all the same.
        const DWORD openError = ::GetLastError();
        if (openError == ERROR_FILE_NOT_FOUND || openError == ERROR_PATH_NOT_FOUND) kind = OpenedAs::Link;
        return INVALID_HANDLE_VALUE;
    }
    kind = ClassifyOpenedAt(existing.Get(), path);
    if (kind != OpenedAs::Plain) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return existing.Detach();
}
