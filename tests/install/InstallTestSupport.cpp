#include "InstallTestSupport.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "install/InstallOutcome.h"
#include "install/InstallWorker.h"
#include "install/Registration.h"
#include "support/Handles.h"

namespace {
// The entry as the product knows it, spelt out here rather than taken from the code.
const wchar_t kEntryKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kavro加速器";

const wchar_t kHostClass[] = L"InstallTestHostWindow";

// A class name can be registered once per module, so the atom is kept and later hosts reuse the
// class.
ATOM RegisterHostClass() {
    static ATOM atom = 0;
    if (!atom) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kHostClass;
        atom = ::RegisterClassW(&wc);
    }
    return atom;
}

// Gives CreateThread a function with the signature it asks for.
DWORD WINAPI RunWorker(void*) {
    InstallThreadProc(nullptr);
    return 0;
}

}  // namespace

// The window belongs to the thread that constructs the host, and posted messages go to that
// thread's queue. RunInstall must therefore be called on the same thread.
CTestHost::CTestHost() {
    RegisterHostClass();
    // A message-only window: it receives posted messages like the main window, needs no
    // display and is never shown.
    m_hWnd = ::CreateWindowExW(0, kHostClass, L"install test host", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               ::GetModuleHandleW(nullptr), nullptr);
    // Set last, so whoever finds the host through the pointer finds its window already made.
    g_pMainWnd = this;
}

CTestHost::~CTestHost() {
    g_pMainWnd = nullptr;
    if (m_hWnd) ::DestroyWindow(m_hWnd);
}

HINSTANCE CTestHost::GetInstallInstance() {
    // Counted on the worker thread and read by the test after RunInstall has waited for that
    // thread, so no lock is needed.
    ++m_nInstanceReads;
    return m_hInstance;
}

std::vector<PostedMessage> CTestHost::RunInstall() {
    std::vector<PostedMessage> posted;
    CKernelHandle thread(::CreateThread(nullptr, 0, &RunWorker, nullptr, 0, nullptr));
    // An empty result stands for a thread that could not be started as well as for a run that
    // posted nothing.
    if (!thread) return posted;
    ::WaitForSingleObject(thread.Get(), INFINITE);
    // Everything the run posted is in this thread's queue now.
    MSG msg;
    // PM_REMOVE empties the window's queue, so a second run on the same host does not see the
    // first one's messages. Other messages are taken out too, but not reported.
    while (::PeekMessageW(&msg, m_hWnd, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_INSTALL_DONE || msg.message == WM_INSTALL_FAILED) {
            posted.push_back({msg.message, static_cast<long>(msg.wParam), static_cast<long>(msg.lParam)});
        }
    }
    return posted;
}

// Loading as a data file runs none of the program's code. If it fails Get() returns null, which
// tests check before relying on the resources.
CResourceModule::CResourceModule(const std::wstring& fileName) {
    const std::wstring path = TestBinaryDir() + L"\\" + fileName;
    m_hModule =
        ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
}

CResourceModule::~CResourceModule() {
    if (m_hModule) ::FreeLibrary(m_hModule);
}

std::wstring TestBinaryDir() {
    wchar_t path[MAX_PATH * 2] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    std::wstring dir(path);
    return dir.substr(0, dir.find_last_of(L"\\/"));
}

bool DirectoryExists(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so it must be ruled
    // out first or a missing path would count as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    CKernelHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file) return false;
    DWORD written = 0;
    return ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

std::wstring ResolveShortcut(const std::wstring& linkPath) { return ReadShortcut(linkPath, false); }

std::wstring ReadShortcutPath(const std::wstring& linkPath) { return ReadShortcut(linkPath, true); }

std::wstring ReadShortcut(const std::wstring& linkPath, bool pathOnly) {
    ::CoInitialize(nullptr);
    std::wstring target;
    {
        // The inner block ends the life of both interface pointers before CoUninitialize is
        // called.
        CComPtr<IShellLinkW> link;
        CComPtr<IPersistFile> file;
        if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                         link.PutVoid())) &&
            SUCCEEDED(link.QueryInterface(IID_IPersistFile, file)) &&
            SUCCEEDED(file->Load(linkPath.c_str(), STGM_READ))) {
            // The item list holds the target's names in UTF-16; the link's plain path field
            // may be an ANSI copy that cannot hold every character.
            wchar_t path[MAX_PATH * 4] = {};
            LPITEMIDLIST pidl = nullptr;
            if (!pathOnly && SUCCEEDED(link->GetIDList(&pidl)) && pidl) {
                if (::SHGetPathFromIDListW(pidl, path)) target = path;
                ::CoTaskMemFree(pidl);
            }
            // Reached when the caller asked for the stored path, or when the item list gave none.
            if (target.empty() && SUCCEEDED(link->GetPath(path, MAX_PATH * 4, nullptr, SLGP_RAWPATH)))
                target = path;
        }
    }
    ::CoUninitialize();
    return target;
}

// Reads in two steps, first the size and then the bytes. The final size check refuses a value that
// became shorter between the two calls.
bool ReadUninstallValue(const std::wstring& name, RegistryValue& value) {
    CRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEntryKey, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    if (::RegQueryValueExW(key.Get(), name.c_str(), nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    value.data.assign(size, 0);
    return ::RegQueryValueExW(key.Get(), name.c_str(), nullptr, &value.type,
                              size ? value.data.data() : nullptr, &size) == ERROR_SUCCESS &&
           size == value.data.size();
}

bool ReadUninstallNumber(const std::wstring& name, DWORD& number) {
    RegistryValue value;
    if (!ReadUninstallValue(name, value) || value.type != REG_DWORD || value.data.size() != sizeof number)
        return false;
    ::CopyMemory(&number, value.data.data(), sizeof number);
    return true;
}

DWORD CountUninstallValues() {
    CRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEntryKey, 0, KEY_READ, key.Put()) != ERROR_SUCCESS)
        return static_cast<DWORD>(-1);
    DWORD values = 0;
    if (::RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                           nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return static_cast<DWORD>(-1);
    return values;
}

bool UninstallKeyExists() {
    CRegKey key;
    return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEntryKey, 0, KEY_READ, key.Put()) == ERROR_SUCCESS;
}

bool UninstallKeyExistsInView(REGSAM view) {
    CRegKey key;
    return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEntryKey, 0, KEY_READ | view, key.Put()) == ERROR_SUCCESS;
}

// The results are ignored because a missing key is the usual case.
void DeleteUninstallKey() {
    // An entry written to the wrong view must not outlive the test that wrote it.
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
        ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kEntryKey, view, 0);
}

// Counts the terminating zero: "kavro" gives (5 + 1) * 2 = 12 bytes.
std::vector<BYTE> TextBytesWithZero(const std::wstring& text) {
    const BYTE* begin = reinterpret_cast<const BYTE*>(text.c_str());
    return std::vector<BYTE>(begin, begin + (text.size() + 1) * sizeof(wchar_t));
}

std::wstring ReadIniValue(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
    wchar_t value[256] = {};
    ::GetPrivateProfileStringW(section, key, L"<missing>", value, 256, file.c_str());
    return value;
}

std::wstring ReadLogText(const std::wstring& path) {
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) return std::wstring();
    size_t start = 0;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        start = 2;
    std::wstring text;
    // Joins two bytes, low one first, into one character: 41 00 becomes "A". The casts to unsigned
    // char keep bytes from 0x80 up from being sign-extended into the other half. An odd last byte
    // is dropped.
    for (size_t i = start; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return text;
}

std::wstring DesktopLinkPath() {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::wstring();
    return std::wstring(path) + L"\\Kavro.lnk";
}

std::wstring StartMenuKavroFolder() {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_STARTMENU, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::wstring();
    return std::wstring(path) + L"\\kavro";
}

void RemoveInstalledShortcuts() {
    const std::wstring desktop = DesktopLinkPath();
    if (!desktop.empty()) ::DeleteFileW(desktop.c_str());
    const std::wstring startMenu = StartMenuKavroFolder();
    // An empty path means the folder is unknown, and a recursive delete must not start from it.
    if (!startMenu.empty()) RemoveTree(startMenu);
}
