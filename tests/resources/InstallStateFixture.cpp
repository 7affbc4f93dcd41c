#include "InstallStateFixture.h"

#include "install/Registration.h"

#include "ResourceAccess.h"
#include "TestFiles.h"
#include "Uninstaller.h"
#include "zip/ZipReader.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <iterator>

// The length from the first call counts the terminating zero: L"ab" gives n = 3 and a string of 2,
// and the second call puts its zero on the string's own terminator. Empty text gives n = 1 and
// needs no second call.
std::string Narrow(const std::wstring& w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
    return s;
}

static std::wstring ShellFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path)))
        return L"";
    return path;
}

// Replaces an existing file. A failed ASSERT leaves only this helper; the calling test goes on.
void WriteTextFile(const std::wstring& path, const char* text) {
    HANDLE h =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h) << Narrow(path);
    DWORD written = 0;
    WriteFile(h, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
    CloseHandle(h);
}

// The file must already exist. FILE_APPEND_DATA without the general write right makes the text
// land at the end, so the payload's own list entries stay.
void AppendTextFile(const std::wstring& path, const char* text) {
    HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h) << Narrow(path);
    DWORD written = 0;
    WriteFile(h, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
    CloseHandle(h);
}

// A real shell link, made the way the installer makes its shortcuts.
void MakeShortcut(const std::wstring& target, const std::wstring& linkPath) {
    // Needs COM initialised on this thread, which SetUp does.
    IShellLinkW* link = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                     reinterpret_cast<void**>(&link)));
    link->SetPath(target.c_str());
    IPersistFile* file = nullptr;
    ASSERT_EQ(S_OK, link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
    // EXPECT instead of ASSERT, so that both interfaces are released even when saving fails.
    EXPECT_EQ(S_OK, file->Save(linkPath.c_str(), TRUE));
    file->Release();
    link->Release();
    ASSERT_TRUE(FileExists(linkPath)) << Narrow(linkPath);
}

void SetEntryValue(const wchar_t* name, const std::wstring& data) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUninstallKeyPath, 0, nullptr, 0,
                                             KEY_SET_VALUE, nullptr, &key, nullptr));
    // The size is in bytes and includes the terminating zero: "kavro" takes (5 + 1) * 2 = 12.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

bool EntryKeyExists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

size_t EntryValueCount() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD values = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                     nullptr, nullptr);
    RegCloseKey(key);
    return values;
}

bool EntryValueExists(const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    // Without a data buffer the query tells only whether the value is there; its type and text are
    // not compared.
    bool found = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
}

// True when path is listed for removal at the next restart.
bool PendingRemoval(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, bytes = 0;
    std::wstring data;
    if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, nullptr, &bytes) ==
            ERROR_SUCCESS &&
        bytes > 0) {
        // One zeroed character more than the data, so that reading the last string ends even if
        // the stored value lacks its terminator.
        data.resize(bytes / sizeof(wchar_t) + 1);
        RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type,
                         reinterpret_cast<BYTE*>(&data[0]), &bytes);
    }
    RegCloseKey(key);
    // Pairs of "\??\source" and an empty destination; compare the source without case.
    for (size_t pos = 0; pos < data.size();) {
        std::wstring item = data.c_str() + pos;
        pos += item.size() + 1;
        if (item.empty()) continue;
        if (item.compare(0, 4, L"\\??\\") == 0) item.erase(0, 4);
        if (CompareStringOrdinal(item.c_str(), -1, path.c_str(), -1, TRUE) == CSTR_EQUAL) return true;
    }
    return false;
}

// Drops the delayed removals that name something below root (the test removes it itself), so
// that the prefix's list does not grow with every run.
static void ForgetPendingRemovals(const std::wstring& root) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_READ | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, nullptr, &bytes) ==
            ERROR_SUCCESS &&
        type == REG_MULTI_SZ && bytes > 0) {
        // Two spare zeros, because the loop reads a source and then a target, and the target may
        // start just past the end of the stored data.
        std::wstring data(bytes / sizeof(wchar_t) + 2, L'\0');
        RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type,
                         reinterpret_cast<BYTE*>(&data[0]), &bytes);
        // The closing backslash keeps a root ending in _1 from matching one ending in _12.
        const std::wstring prefix = L"\\??\\" + root + L"\\";
        std::wstring kept;
        // Strings are taken in pairs, because an empty target means deletion and must stay with
        // its source. PendingRemoval can skip empty strings since it only searches; doing so here
        // would shift the later pairs.
        for (size_t pos = 0; pos < bytes / sizeof(wchar_t);) {
            std::wstring source = data.c_str() + pos;
            pos += source.size() + 1;
            std::wstring target = data.c_str() + pos;
            pos += target.size() + 1;
            if (source.empty()) break;
            if (CompareStringOrdinal(source.c_str(), static_cast<int>(std::min(source.size(), prefix.size())),
                                     prefix.c_str(), static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL)
                continue;
            kept += source + L'\0' + target + L'\0';
        }
        if (kept.empty()) {
            RegDeleteValueW(key, L"PendingFileRenameOperations");
        } else {
            // The list ends with one more zero after the last string's own. size() counts the
            // embedded zeros, so the whole list is written.
            kept += L'\0';
            RegSetValueExW(key, L"PendingFileRenameOperations", 0, REG_MULTI_SZ,
                           reinterpret_cast<const BYTE*>(kept.c_str()),
                           static_cast<DWORD>(kept.size() * sizeof(wchar_t)));
        }
    }
    RegCloseKey(key);
}

// The order matters: ClearInstallState needs m_desktop and m_menu, and CreateDirectoryW makes a
// single level, so m_root comes before m_folder and unpacking last.
void DemoUninstall::SetUp() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    static int counter = 0;
    // Process id and counter give each test its own folder: the second test of process 812 gets
    // kavro_uninstall_812_2. The path from GetTempPathW already ends with a backslash.
    m_root = std::wstring(temp) + L"kavro_uninstall_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
             std::to_wstring(++counter);
    m_folder = m_root + L"\\kavro";
    m_desktop = ShellFolder(CSIDL_DESKTOPDIRECTORY);
    m_menu = ShellFolder(CSIDL_STARTMENU) + L"\\" + kStartMenuFolderName;
    ASSERT_FALSE(m_desktop.empty());
    ClearInstallState();
    ASSERT_TRUE(CreateDirectoryW(m_root.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(m_folder.c_str(), nullptr));
    UnpackPayload();
}

// GoogleTest calls this even after a failed SetUp or test body. The files go first, then the
// restart entries naming them; COM is closed last.
void DemoUninstall::TearDown() {
    ClearInstallState();
    RemoveTree(m_root);
    ForgetPendingRemovals(m_root);
    CoUninitialize();
}

// Results are ignored, because any of these may already be gone. m_folder is left alone, so a test
// can call this and then unpack into the same folder again.
void DemoUninstall::ClearInstallState() {
    DeleteFileW((m_desktop + L"\\" + kProductLinkName).c_str());
    RemoveTree(m_menu);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kUninstallKeyPath);
}

void DemoUninstall::UnpackPayload() {
    std::vector<unsigned char> bytes = ResourceBytesAnyLanguage(L"ZIPINSTALL", MAKEINTRESOURCEW(109));
    ASSERT_FALSE(bytes.empty());
    CZipHandle zip(OpenZipFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr));
    ASSERT_TRUE(zip);
    ASSERT_EQ(ZR_OK, SetZipBaseFolder(zip.Get(), m_folder.c_str()));
    ZIPENTRY all;
    // Index -1 asks about the archive as a whole; all.index is then its number of members.
    ASSERT_EQ(ZR_OK, GetZipItem(zip.Get(), -1, &all));
    for (int i = 0; i < all.index; ++i) {
        ZIPENTRY ze;
        ASSERT_EQ(ZR_OK, GetZipItem(zip.Get(), i, &ze));
        ASSERT_EQ(ZR_OK, UnzipItemToFile(zip.Get(), i, ze.name)) << Narrow(ze.name);
        std::wstring name = ze.name;
        // Extraction used the archive's own spelling; the list keeps the form the tests compare
        // with, so drivers/32bit/ is stored as drivers\32bit.
        for (wchar_t& c : name) {
            if (c == L'/') c = L'\\';
        }
        if (!name.empty() && name.back() == L'\\') name.pop_back();
        m_payload.push_back(name);
    }
    ASSERT_TRUE(FileExists(Path(L"unins000.exe")));
}

void DemoUninstall::Register() {
    WriteTextFile(Path(kSettingsFileName), "[config]\r\nagent=1\r\nchannel=1\r\n");
    const std::wstring desktopLink = m_desktop + L"\\" + kProductLinkName;
    MakeShortcut(Path(kProductExeName), desktopLink);
    ASSERT_TRUE(CreateDirectoryW(m_menu.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    MakeShortcut(Path(kProductExeName), m_menu + L"\\" + kProductLinkName);
    MakeShortcut(Path(L"unins000.exe"), m_menu + L"\\" + kUninstallLinkName);
    // The installer's own writers, so that every value it adds is one the uninstaller must remove.
    WriteUninstallEntry(m_folder, Path(kProductExeName), desktopLink);
    ProductVersionInfo product;
    ASSERT_TRUE(ReadVersionBlock(GetModuleHandleW(nullptr), product));
    WriteUninstallDetails(m_folder, product, 1234567, L"/SILENT");
    // Every row of the entry's table, as an install with a desktop shortcut, a version block and
    // quiet arguments writes them all.
    ASSERT_EQ(std::size(kUninstallEntryValues), EntryValueCount());
}

DWORD DemoUninstall::RunUninstaller() {
    std::wstring exe = Path(L"unins000.exe");
    std::wstring command = L"\"" + exe + L"\" /SILENT";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    // Starts in m_root, because a process keeps its current directory in use and m_folder could
    // then not be removed. The command line is a writable buffer, as CreateProcessW may change it.
    if (!CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, m_root.c_str(), &si,
                        &pi)) {
        // The fatal ASSERT forms cannot be used in a function that returns a value, hence
        // ADD_FAILURE and a code that no test expects.
        ADD_FAILURE() << "cannot start " << Narrow(exe);
        return 0xFFFFFFFF;
    }
    DWORD code = 0xFFFFFFFF;
    // When two minutes pass, the test fails but the handles are still closed; the code then reads
    // 259 (STILL_ACTIVE), not 0.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 120000));
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

// Windows does not delete the file of a program that is still running, so the uninstaller's own
// exe may have to wait for the restart.
void DemoUninstall::ExpectSelfRemoved() {
    const std::wstring self = Path(L"unins000.exe");
    EXPECT_TRUE(!FileExists(self) || PendingRemoval(self)) << "unins000.exe neither removed nor scheduled";
}
