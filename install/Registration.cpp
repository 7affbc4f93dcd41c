#include "install/Registration.h"
#include "install/InstallLayout.h"
#include "install/InstallTestHooks.h"
#include "install/UninstallCommand.h"
#include "install/UninstallEntry.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cwchar>

#include "support/Handles.h"
#include "support/NoFollow.h"
#include "support/SystemHelpers.h"

namespace {

// A path the shell wrote into a buffer of 1,024 characters; the last one stays a zero.
const int kShellPathChars = 1024;

// An item list from the shell, freed with the allocator it came from.
class CShellItemList {
public:
    explicit CShellItemList(IMalloc* allocator) : m_pMalloc(allocator), m_pidl(nullptr) {}
    ~CShellItemList() {
        if (m_pidl) m_pMalloc->Free(m_pidl);
    }
    CShellItemList(const CShellItemList&) = delete;
    CShellItemList& operator=(const CShellItemList&) = delete;

    LPITEMIDLIST* Put() { return &m_pidl; }
    LPCITEMIDLIST Get() const { return m_pidl; }

private:
    IMalloc* m_pMalloc;
    LPITEMIDLIST m_pidl;
};

void WriteTextValue(const wchar_t* name, const std::wstring& text) {
    // The byte count includes the terminating zero, so readers get a terminated string.
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    WriteRegValue(HKEY_LOCAL_MACHINE, kUninstallKeyPath, name, REG_SZ,
                  reinterpret_cast<const BYTE*>(text.c_str()), bytes);
}

void WriteNumberValue(const wchar_t* name, DWORD number) {
    WriteRegValue(HKEY_LOCAL_MACHINE, kUninstallKeyPath, name, REG_DWORD,
                  reinterpret_cast<const BYTE*>(&number), sizeof number);
}

// What the entry's values are made of.
struct EntryInputs {
    const std::wstring& folder;
    std::wstring program;
    std::wstring desktopLink;
    ProductVersionInfo product;
    ULONGLONG unpackedBytes;
    std::wstring quietUninstallArgs;
};

// The text a source gives; false when its value is not written.
bool TextFrom(EntrySource source, const EntryInputs& in, std::wstring& text) {
    switch (source) {
    case EntrySource::ProductName: text = kUninstallDisplayName; return true;
    case EntrySource::UninstallCommand: text = UninstallCommandFor(UninstallerPath(in.folder)); return true;
    case EntrySource::Program: text = in.program; return true;
    case EntrySource::DesktopLink: text = in.desktopLink; break;
    case EntrySource::ProductVersion: text = in.product.productVersion; break;
    case EntrySource::Publisher: text = in.product.companyName; break;
    case EntrySource::Folder: text = in.folder; return true;
    case EntrySource::QuietUninstallCommand:
        // A promise of a silent uninstall that the product's uninstaller may not keep is not made.
        if (in.quietUninstallArgs.empty()) return false;
        text = L"\"" + UninstallerPath(in.folder) + L"\" " + in.quietUninstallArgs;
        return true;
    default: return false;
    }
    return !text.empty();
}

// The number a source gives; false when its value is not written.
bool NumberFrom(EntrySource source, const EntryInputs& in, DWORD& number) {
    switch (source) {
    case EntrySource::EstimatedSize: {
        const ULONGLONG kib = (in.unpackedBytes + 1023) / 1024;
        number = kib > MAXDWORD ? MAXDWORD : static_cast<DWORD>(kib);
        return true;
    }
    case EntrySource::One: number = 1; return true;
    // Deployment tools compare versions by these numbers rather than by the text.
    case EntrySource::VersionMajor: number = in.product.versionMajor; break;
    case EntrySource::VersionMinor: number = in.product.versionMinor; break;
    default: return false;
    }
    return !in.product.productVersion.empty();
}

void WriteEntryPart(EntryPart part, const EntryInputs& in) {
    for (const EntryValue& value : kUninstallEntryValues) {
        if (value.part != part) continue;
        std::wstring text;
        DWORD number = 0;
        if (value.type == REG_SZ) {
            if (TextFrom(value.source, in, text)) WriteTextValue(value.name, text);
        } else if (NumberFrom(value.source, in, number)) {
            WriteNumberValue(value.name, number);
        }
    }
}

}  // namespace

bool CreateShortcut(const std::wstring& target, const std::wstring& linkPath) {
    // The thread stays in its apartment afterwards; a second call finds it already there.
    ::CoInitialize(nullptr);

    CComPtr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  link.PutVoid())) ||
        !link) {
        return false;
    }
    // A link saved without its target would lie on the desktop pointing nowhere.
    if (FAILED(link->SetPath(target.c_str()))) return false;

    CComPtr<IPersistFile> file;
    if (FAILED(link.QueryInterface(IID_IPersistFile, file)) || !file) return false;
    file->Save(linkPath.c_str(), TRUE);
    return true;
}

std::wstring GetDesktopFolder() {
    CComPtr<IMalloc> allocator;
    if (FAILED(::SHGetMalloc(allocator.Put())) || !allocator) return std::wstring();

    CShellItemList desktop(allocator.Get());
    if (FAILED(::SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, desktop.Put())) || !desktop.Get()) {
        return std::wstring();
    }
    wchar_t path[kShellPathChars] = {};
    if (!::SHGetPathFromIDListW(desktop.Get(), path)) return std::wstring();
    path[kShellPathChars - 1] = L'\0';
    return path;
}

bool GetStartMenuFolder(std::wstring& folder) {
    wchar_t path[kShellPathChars] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, path, CSIDL_STARTMENU, FALSE)) return false;
    path[kShellPathChars - 1] = L'\0';
    folder = path;
    return true;
}

std::wstring LookupDesktopFolder() {
    return g_installTestHooks.desktopFolder ? g_installTestHooks.desktopFolder() : GetDesktopFolder();
}

bool LookupStartMenuFolder(std::wstring& folder) {
    return g_installTestHooks.startMenuFolder ? g_installTestHooks.startMenuFolder(folder)
                                              : GetStartMenuFolder(folder);
}

bool WriteChannelSettings(const std::wstring& folder, std::wstring& refused) {
    return WriteChannelSettings(folder, ParseDistributionTag(GetInstallerFilePath()), refused);
}

bool WriteChannelSettings(const std::wstring& folder, const DistributionNumbers& numbers, std::wstring& refused) {
    const std::wstring file = SettingsFilePath(folder);
    // The file is held open while the profile functions write it by name: it shares reading
    // and writing with them but not deletion, so the plain file judged here cannot be swapped
    // for a link in between.
    bool created = false;
    OpenedAs kind = OpenedAs::Unknown;
    CKernelHandle held(OpenPlainFile(file, FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_ATTRIBUTE_NORMAL,
                                     created, kind));
    if (kind == OpenedAs::Link || kind == OpenedAs::ManyNames) {
        refused = file;
        return false;
    }
    if (!held) return true;
    wchar_t agent[32] = {};
    wchar_t channel[32] = {};
    _snwprintf(agent, 31, L"%d", static_cast<int>(numbers.agent));
    _snwprintf(channel, 31, L"%d", static_cast<int>(numbers.channel));
    ::WritePrivateProfileStringW(kSettingsSection, kSettingsAgentKey, agent, file.c_str());
    ::WritePrivateProfileStringW(kSettingsSection, kSettingsChannelKey, channel, file.c_str());
    return true;
}

bool CreateStartMenuShortcuts(const std::wstring& program, const std::wstring& uninstaller) {
    std::wstring startMenu;
    if (!LookupStartMenuFolder(startMenu)) return false;
    const std::wstring folder = startMenu + L"\\" + kStartMenuFolderName;
    if (!CreateDirectoryTree(folder)) return false;
    const std::wstring productLink = folder + L"\\" + kProductLinkName;
    const std::wstring uninstallLink = folder + L"\\" + kUninstallLinkName;
    CreateShortcut(program, productLink);
    CreateShortcut(uninstaller, uninstallLink);
    // Judged by what is there afterwards: a file named like the folder passes the tree
    // creation, and a shortcut's own result does not tell whether its file was written.
    return PathExists(productLink.c_str()) && PathExists(uninstallLink.c_str());
}

void WriteUninstallEntry(const std::wstring& folder, const std::wstring& program,
                         const std::wstring& desktopLink) {
    WriteEntryPart(EntryPart::Entry, {folder, program, desktopLink, {}, 0, {}});
}

std::wstring EarlierInstallFolder() {
    std::wstring command;
    if (!ReadRegValue(HKEY_LOCAL_MACHINE, kUninstallKeyPath, EntryValueName(EntrySource::UninstallCommand), REG_SZ,
                      command))
        return std::wstring();
    return FolderOfUninstaller(command);
}

void WriteUninstallDetails(const std::wstring& folder, const ProductVersionInfo& product,
                           ULONGLONG unpackedBytes, const std::wstring& quietUninstallArgs) {
    WriteEntryPart(EntryPart::Details, {folder, {}, {}, product, unpackedBytes, quietUninstallArgs});
}
