// e2e_helper: the Windows-side chores of the end-to-end tests, run in the test prefix.
//   sleep SECONDS                      a harmless process (copied to other names by the tests)
//   hold FILE MARKER SECONDS           create FILE and keep it open without sharing until the
//                                      file MARKER exists (or SECONDS have passed)
//   res-replace EXE TYPE ID DATAFILE   replace resource TYPE/ID (language 0x0804) with DATAFILE
//   clean [FOLDER...]                  remove the product's uninstall entry, its shortcuts and
//                                      the given install folders
//   reg-list [32|64]                   the uninstall entry's values, one "name=data<TAB>bytes<TAB>type"
//                                      a line (REG_DWORD data in decimal), in the helper's own
//                                      registry view or the one named
//   reg-set NAME DATA                  write a REG_SZ value into the uninstall entry
//   entry-table                        the installer's table of the uninstall entry's values, one
//                                      "name<TAB>type<TAB>source" a line, in the order written
//   folders                            "desktop=..." and "startmenu=..." of the current user
//   lnk-target LINK                    the target path of a shell link
//   ini-get FILE SECTION KEY           a profile-file value ("<missing>" when absent)
//   kill PID                           end a process
//   session-end PID ask|end|cancel [logoff]
//                                      what the system sends each top-level window of the
//                                      process when the session ends (shut down, or sign out):
//                                      "ask" WM_QUERYENDSESSION, printing "<class>=<answer>" a
//                                      line; "end" WM_ENDSESSION TRUE, as when the session ends
//                                      whatever the answers; "cancel" WM_ENDSESSION FALSE
// Results are printed in UTF-8; the exit code is 0 on success.
#include "TestFiles.h"
#include "WindowDriver.h"
#include "install/UninstallEntry.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

const wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kavro加速器";
const WORD kResourceLanguage = 0x0804;

void Print(const std::wstring& text) {
    std::wstring line = text + L"\n";
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0,
                                        nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), &bytes[0], n, nullptr,
                          nullptr);
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                nullptr);
}

int Fail(const std::wstring& text) {
    Print(L"error: " + text);
    return 1;
}

std::wstring ErrorText(DWORD code) {
    wchar_t buf[32];
    _snwprintf(buf, 32, L" (error %lu)", static_cast<unsigned long>(code));
    buf[31] = L'\0';
    return buf;
}

// A resource id given as a number is an integer identifier, anything else a name.
LPCWSTR ResourceName(const std::wstring& text, std::wstring& storage) {
    wchar_t* end = nullptr;
    const unsigned long id = std::wcstoul(text.c_str(), &end, 10);
    if (!text.empty() && end && *end == L'\0' && id < 0x10000) return MAKEINTRESOURCEW(id);
    storage = text;
    return storage.c_str();
}

int ReplaceResource(const std::wstring& exe, const std::wstring& type, const std::wstring& id,
                    const std::wstring& dataFile) {
    std::vector<char> data;
    {
        HANDLE file = ::CreateFileW(dataFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        LARGE_INTEGER size = {};
        if (file == INVALID_HANDLE_VALUE || !::GetFileSizeEx(file, &size) || size.QuadPart > 0x7FFFFFFF) {
            if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
            return Fail(L"cannot read " + dataFile);
        }
        data.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        const BOOL read =
            data.empty() || ::ReadFile(file, data.data(), static_cast<DWORD>(data.size()), &got, nullptr);
        ::CloseHandle(file);
        if (!read || got != data.size()) return Fail(L"cannot read " + dataFile);
    }
    HANDLE update = ::BeginUpdateResourceW(exe.c_str(), FALSE);
    if (!update) return Fail(L"BeginUpdateResource " + exe + ErrorText(::GetLastError()));
    std::wstring typeStorage, idStorage;
    const BOOL ok = ::UpdateResourceW(update, ResourceName(type, typeStorage), ResourceName(id, idStorage),
                                      kResourceLanguage, data.data(), static_cast<DWORD>(data.size()));
    if (!ok) {
        const DWORD err = ::GetLastError();
        ::EndUpdateResourceW(update, TRUE);
        return Fail(L"UpdateResource" + ErrorText(err));
    }
    if (!::EndUpdateResourceW(update, FALSE)) return Fail(L"EndUpdateResource" + ErrorText(::GetLastError()));
    return 0;
}

int Hold(const std::wstring& file, const std::wstring& marker, DWORD seconds) {
    HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Fail(L"cannot open " + file + ErrorText(::GetLastError()));
    Print(L"holding");
    const ULONGLONG end = ::GetTickCount64() + seconds * 1000ULL;
    while (::GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES && ::GetTickCount64() < end)
        ::Sleep(50);
    ::CloseHandle(h);
    return 0;
}

std::wstring ShellFolder(int csidl) {
    wchar_t buf[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf))) return std::wstring();
    return buf;
}

int Clean(const std::vector<std::wstring>& folders) {
    bool ok = true;
    // Both registry views: the 32-bit build writes to the WOW64 branch, the 64-bit one does not.
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        const LSTATUS st = ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, view, 0);
        if (st != ERROR_SUCCESS && st != ERROR_FILE_NOT_FOUND) ok = false;
    }
    const std::wstring desktop = ShellFolder(CSIDL_DESKTOPDIRECTORY);
    if (!desktop.empty()) ::DeleteFileW((desktop + L"\\Kavro.lnk").c_str());
    const std::wstring startMenu = ShellFolder(CSIDL_STARTMENU);
    if (!startMenu.empty() && !RemoveTree(startMenu + L"\\kavro")) ok = false;
    for (const std::wstring& folder : folders)
        if (!RemoveTree(folder)) {
            Print(L"cannot remove " + folder);
            ok = false;
        }
    return ok ? 0 : 1;
}

// The sources by the names the scenarios give their expectations; one missing here prints "?",
// which no scenario knows.
int EntryTable() {
    for (const EntryValue& value : kUninstallEntryValues) {
        const wchar_t* source = L"?";
        switch (value.source) {
        case EntrySource::ProductName: source = L"product-name"; break;
        case EntrySource::UninstallCommand: source = L"uninstall-command"; break;
        case EntrySource::Program: source = L"program"; break;
        case EntrySource::DesktopLink: source = L"desktop-link"; break;
        case EntrySource::ProductVersion: source = L"product-version"; break;
        case EntrySource::Publisher: source = L"publisher"; break;
        case EntrySource::Folder: source = L"folder"; break;
        case EntrySource::EstimatedSize: source = L"estimated-size"; break;
        case EntrySource::One: source = L"one"; break;
        case EntrySource::QuietUninstallCommand: source = L"quiet-uninstall-command"; break;
        case EntrySource::VersionMajor: source = L"version-major"; break;
        case EntrySource::VersionMinor: source = L"version-minor"; break;
        }
        Print(std::wstring(value.name) + L"\t" + (value.type == REG_SZ ? L"REG_SZ" : L"REG_DWORD") + L"\t" + source);
    }
    return 0;
}

int RegList(REGSAM view) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
        Print(L"<no key>");
        return 0;
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLen = 256, type = 0;
        BYTE data[4096] = {};
        DWORD dataLen = sizeof data - sizeof(wchar_t);
        if (::RegEnumValueW(key, i, name, &nameLen, nullptr, &type, data, &dataLen) != ERROR_SUCCESS) break;
        std::wstring text = L"<other>";
        const wchar_t* typeName = L"other";
        if (type == REG_SZ) {
            text = reinterpret_cast<wchar_t*>(data);
            typeName = L"REG_SZ";
        } else if (type == REG_DWORD && dataLen == sizeof(DWORD)) {
            DWORD number = 0;
            memcpy(&number, data, sizeof number);
            text = std::to_wstring(number);
            typeName = L"REG_DWORD";
        }
        // The stored byte count shows whether the terminating NUL was written with the text.
        wchar_t size[48];
        _snwprintf(size, 48, L"\t%lu\t", static_cast<unsigned long>(dataLen));
        size[47] = L'\0';
        Print(std::wstring(name) + L"=" + text + size + typeName);
    }
    ::RegCloseKey(key);
    return 0;
}

int RegSet(const std::wstring& name, const std::wstring& data) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        return Fail(L"cannot create the uninstall entry");
    const LSTATUS st =
        ::RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                         static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
    return st == ERROR_SUCCESS ? 0 : Fail(L"cannot set " + name);
}

int LinkTarget(const std::wstring& link) {
    ::CoInitialize(nullptr);
    IShellLinkW* shell = nullptr;
    int rc = 1;
    if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                     reinterpret_cast<void**>(&shell)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            if (SUCCEEDED(file->Load(link.c_str(), STGM_READ))) {
                wchar_t target[MAX_PATH] = {};
                if (SUCCEEDED(shell->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH))) {
                    Print(target);
                    rc = 0;
                }
            }
            file->Release();
        }
        shell->Release();
    }
    ::CoUninitialize();
    return rc == 0 ? 0 : Fail(L"cannot read the link " + link);
}

// As the system does it: each top-level window of the process, hidden ones too, by a message
// sent with a time limit, so that a window that does not answer cannot hold the helper.
int SessionEnd(DWORD pid, const std::wstring& step, bool logoff) {
    const std::vector<HWND> windows = TopWindowsOf(pid);
    if (windows.empty()) return Fail(L"the process has no top-level window");
    const LPARAM why = logoff ? ENDSESSION_LOGOFF : 0;
    UINT message = WM_QUERYENDSESSION;
    WPARAM wParam = 0;
    if (step == L"end" || step == L"cancel") {
        message = WM_ENDSESSION;
        wParam = step == L"end" ? TRUE : FALSE;
    } else if (step != L"ask") {
        return Fail(L"session-end: ask, end or cancel, not " + step);
    }
    for (HWND window : windows) {
        const std::wstring cls = ClassOf(window);
        DWORD_PTR answer = 0;
        if (!::SendMessageTimeoutW(window, message, wParam, why, SMTO_NORMAL, 5000, &answer)) {
            // A window destroyed meanwhile (the end of the session closes them) is no failure.
            if (::IsWindow(window)) Print(cls + L"=no answer");
            continue;
        }
        if (message == WM_QUERYENDSESSION) Print(cls + L"=" + std::to_wstring(answer));
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::wstring> a(argv + 1, argv + argc);
    if (a.empty()) return Fail(L"no command");
    const std::wstring& cmd = a[0];
    if (cmd == L"sleep" && a.size() >= 2) {
        ::Sleep(static_cast<DWORD>(std::wcstoul(a[1].c_str(), nullptr, 10)) * 1000);
        return 0;
    }
    if (cmd == L"hold" && a.size() >= 4)
        return Hold(a[1], a[2], static_cast<DWORD>(std::wcstoul(a[3].c_str(), nullptr, 10)));
    if (cmd == L"res-replace" && a.size() >= 5) return ReplaceResource(a[1], a[2], a[3], a[4]);
    if (cmd == L"clean") return Clean(std::vector<std::wstring>(a.begin() + 1, a.end()));
    if (cmd == L"reg-list" && a.size() == 1) return RegList(0);
    if (cmd == L"reg-list" && a.size() == 2 && (a[1] == L"32" || a[1] == L"64"))
        return RegList(a[1] == L"32" ? KEY_WOW64_32KEY : KEY_WOW64_64KEY);
    if (cmd == L"reg-set" && a.size() >= 3) return RegSet(a[1], a[2]);
    if (cmd == L"entry-table") return EntryTable();
    if (cmd == L"folders") {
        Print(L"desktop=" + ShellFolder(CSIDL_DESKTOPDIRECTORY));
        Print(L"startmenu=" + ShellFolder(CSIDL_STARTMENU));
        return 0;
    }
    if (cmd == L"lnk-target" && a.size() >= 2) return LinkTarget(a[1]);
    if (cmd == L"ini-get" && a.size() >= 4) {
        wchar_t buf[256] = {};
        ::GetPrivateProfileStringW(a[2].c_str(), a[3].c_str(), L"<missing>", buf, 256, a[1].c_str());
        Print(buf);
        return 0;
    }
    if (cmd == L"kill" && a.size() >= 2) {
        HANDLE h = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                 static_cast<DWORD>(std::wcstoul(a[1].c_str(), nullptr, 10)));
        if (!h) return Fail(L"no such process");
        ::TerminateProcess(h, 0);
        ::WaitForSingleObject(h, 5000);
        ::CloseHandle(h);
        return 0;
    }
    if (cmd == L"session-end" && a.size() >= 3)
        return SessionEnd(static_cast<DWORD>(std::wcstoul(a[1].c_str(), nullptr, 10)), a[2],
                          a.size() >= 4 && a[3] == L"logoff");
    return Fail(L"unknown command or missing arguments: " + cmd);
}
