#include "install/InstallWorker.h"

#include <windows.h>

#include <new>
#include <string>

#include "UninstallConfig.h"
#include "install/InstallHost.h"
#include "install/InstallLayout.h"
#include "install/InstallOutcome.h"
#include "install/InstallTestHooks.h"
#include "install/LogRecordTags.h"
#include "install/ProductNames.h"
#include "install/Registration.h"
#include "install/UnzipPackage.h"
#include "support/LogFile.h"
#include "support/ModuleResource.h"

IInstallHost* g_pMainWnd = nullptr;

namespace {

const WORD kPayloadResourceId = 109;
const wchar_t kPayloadResourceType[] = L"ZIPINSTALL";

void ReachMoment(InstallMoment moment) {
    if (g_installTestHooks.atInstallMoment) g_installTestHooks.atInstallMoment(moment);
}

void LogRefusedLink(const std::wstring& path) {
    if (!path.empty())
        g_LogFile.WriteLog(kWindowLogSource, kLogLineRefusedLink, L"拒绝经由链接写入:%s", path.c_str());
}

// The run's private copy of the payload. It lives in its own pages rather than on the heap, so
// that this thread, which may be ended at any moment, mostly does not hold the heap lock
// (docs/worker-teardown.md).
class CPayloadCopy {
public:
    CPayloadCopy() : m_pData(nullptr), m_nSize(0) {}
    ~CPayloadCopy() { Release(); }
    CPayloadCopy(const CPayloadCopy&) = delete;
    CPayloadCopy& operator=(const CPayloadCopy&) = delete;

    bool Assign(const void* source, DWORD size) {
        Release();
        m_pData = g_installTestHooks.allocatePayloadPages
                      ? g_installTestHooks.allocatePayloadPages(size)
                      : ::VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (!m_pData) return false;
        ::CopyMemory(m_pData, source, size);
        m_nSize = size;
        return true;
    }
    void Release() {
        if (m_pData) ::VirtualFree(m_pData, 0, MEM_RELEASE);
        m_pData = nullptr;
        m_nSize = 0;
    }
    const void* Data() const { return m_pData; }
    DWORD Size() const { return m_nSize; }

private:
    void* m_pData;
    DWORD m_nSize;
};

// Posts the run's outcome to the window and remembers that it did: a run tells the window once.
class COutcome {
public:
    explicit COutcome(HWND window) : m_hWnd(window) {}
    void Done() {
        m_bPosted = true;
        PostInstallDone(m_hWnd);
    }
    void Failed(long code, long detail) {
        m_bPosted = true;
        PostInstallFailed(m_hWnd, code, detail);
    }
    bool Posted() const { return m_bPosted; }

private:
    HWND m_hWnd;
    bool m_bPosted = false;
};

// The run's steps. Whatever they throw (an allocation that fails when memory runs short) goes
// to InstallThreadProc.
void RunInstall(IInstallHost& host, COutcome& outcome) {
    const std::wstring folder = host.GetInstallPath();
    const bool desktopOption = host.IsDesktopOptionSelected();
    const bool startMenuOption = host.IsStartMenuOptionSelected();
    const ZipBaseFolder folderKind =
        host.IsInstallPathProposed() ? ZipBaseFolder::MustBePlain : ZipBaseFolder::MayBeLink;
    ReachMoment(InstallMoment::InputsRead);

    if (folder.empty()) {
        outcome.Failed(INSTALL_ERR_NO_PATH, 0);
        return;
    }

    const HINSTANCE instance = host.GetInstallInstance();
    const ModuleResource payload =
        LockModuleResource(instance, MAKEINTRESOURCEW(kPayloadResourceId), kPayloadResourceType);
    if (payload.result != ResourceLookup::Found) {
        // A loaded resource whose bytes cannot be reached is as good as not loaded.
        const long code = payload.result == ResourceLookup::NotFound ? INSTALL_ERR_NO_RESOURCE
                          : payload.result == ResourceLookup::Empty  ? INSTALL_ERR_RESOURCE_SIZE
                                                                     : INSTALL_ERR_LOAD_RESOURCE;
        outcome.Failed(code, 0);
        return;
    }
    const void* bytes = payload.data;
    const DWORD size = payload.size;

    ULONGLONG unpackedBytes = 0;
    {
        CPayloadCopy payload;
        // Without room for the copy the archive is read where the resource lies.
        const bool copied = payload.Assign(bytes, size);
        ReachMoment(InstallMoment::PayloadCopied);
        long error = 0;
        CUnzipPackage unzip;
        if (!unzip.UnzipFromMemory(copied ? payload.Data() : bytes, size, folder, error, nullptr, folderKind)) {
            g_LogFile.WriteLog(kWindowLogSource, kLogLineUnzipFailed, L"安装包解压失败,err=%ld", error);
            LogRefusedLink(unzip.RefusedPath());
            outcome.Failed(INSTALL_ERR_UNZIP, error);
            return;
        }
        unpackedBytes = unzip.UnpackedBytes();
    }
    ReachMoment(InstallMoment::Unpacked);

    std::wstring refusedSettings;
    if (!WriteChannelSettings(folder, refusedSettings)) LogRefusedLink(refusedSettings);

    const std::wstring program = ProgramPath(folder);
    std::wstring desktopLink;
    if (desktopOption) {
        desktopLink = LookupDesktopFolder();
        if (desktopLink.empty()) {
            g_LogFile.WriteLogText(kWindowLogSource, kLogLineNoDesktop, L"获取桌面路径失败");
        } else {
            desktopLink += std::wstring(L"\\") + kProductLinkName;
            CreateShortcut(program, desktopLink);
        }
    }

    if (startMenuOption && !CreateStartMenuShortcuts(program, UninstallerPath(folder)))
        g_LogFile.WriteLogText(kWindowLogSource, kLogLineNoStartMenuLinks, L"创建开始菜单快捷方式失败");

    WriteUninstallEntry(folder, program, desktopLink);
    ProductVersionInfo product;
    ReadVersionBlock(instance, product);
    WriteUninstallDetails(folder, product, unpackedBytes, QUIET_UNINSTALL_ARGS_TEXT);

    outcome.Done();
    if (g_installTestHooks.afterInstallDone) g_installTestHooks.afterInstallDone();
}

}  // namespace

void InstallThreadProc(void* /*param*/) noexcept {
    IInstallHost* host = g_pMainWnd;
    // The window starts runs only while it exists; without it there is nobody to tell.
    if (!host) return;

    // The window's handle is taken first, so that a run that stops short can still say so. It
    // names the window while the window exists; the window's object ends this thread before it
    // goes, and a post to a window already destroyed is dropped by the system.
    COutcome outcome(host->GetInstallWindow());
    try {
        RunInstall(*host, outcome);
    } catch (const std::bad_alloc&) {
        // Without a message the window would wait on its progress page for ever.
        if (!outcome.Posted()) outcome.Failed(INSTALL_ERR_WORKER, ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        if (!outcome.Posted()) outcome.Failed(INSTALL_ERR_WORKER, 0);
    }
}
