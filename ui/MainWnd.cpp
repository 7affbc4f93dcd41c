#include "ui/MainWnd.h"

#include <oleacc.h>
#include <shellapi.h>
#include <shlobj.h>

#include "install/InstallLayout.h"
#include "install/InstallOutcome.h"
#include "install/InstallWorker.h"
#include "install/ProductNames.h"
#include "install/Registration.h"
#include "support/ModuleDirectory.h"
#include "support/SystemHelpers.h"
#include "ui/InstallLocation.h"
#include "ui/MessageBoxWnd.h"
#include "ui/ProgressModel.h"
#include "ui/WindowLayouts.h"
#include "ui/WindowTexts.h"

namespace {
const UINT kIconResource = 101;
const UINT kBrowseFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
static_assert(kBrowseFlags == 0x53, "folder browser flags");
}  // namespace

CMainWnd::CMainWnd(HINSTANCE hInstance) : CSkinnedWindow(CaptionPress::AllClickable), m_hInstance(hInstance) {
    g_pMainWnd = this;
}

CMainWnd::~CMainWnd() {
    m_threads.TerminateAllThreads();
    m_hInstance = nullptr;
    g_pMainWnd = nullptr;
}

LPCWSTR CMainWnd::GetWindowClassName() const { return kMainWindowClass; }

LPCWSTR CMainWnd::GetLayoutFile() const { return kMainLayout; }

bool CMainWnd::IsLayoutUsable() const { return HasMainWindowControls(m_pm); }

MainControl CMainWnd::IdOf(const CControlUI* control) const {
    if (!control) return MainControl::Count;
    for (const TMainControlRow& row : kMainWindowControls)
        if (Control(row.id) == control) return row.id;
    return MainControl::Count;
}

HWND CMainWnd::GetInstallWindow() { return GetHWND(); }

HINSTANCE CMainWnd::GetInstallInstance() { return m_hInstance; }

std::wstring CMainWnd::GetInstallPath() { return m_strInstallPath; }

bool CMainWnd::IsDesktopOptionSelected() { return m_bDesktopSelected; }

bool CMainWnd::IsStartMenuOptionSelected() { return m_bStartMenuSelected; }

bool CMainWnd::IsInstallPathProposed() { return m_bInstallPathProposed; }

bool CMainWnd::OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    lRes = 0;
    bool bHandled = true;
    switch (uMsg) {
    case WM_SIZE: {
        BOOL bSizeHandled = TRUE;
        OnSize(uMsg, wParam, lParam, bSizeHandled);
        bHandled = bSizeHandled != FALSE;
        break;
    }
    case WM_KEYDOWN:
        lRes = OnKeyDown(wParam, bHandled);
        break;
    case WM_INSTALL_DONE:
        OnInstallDone();
        break;
    case WM_INSTALL_FAILED:
        OnInstallFailed(static_cast<long>(wParam), static_cast<long>(lParam));
        break;
    case WM_QUERYENDSESSION:
        lRes = OnQueryEndSession();
        break;
    case WM_ENDSESSION:
        OnEndSession(wParam != FALSE);
        break;
    default:
        bHandled = false;
        break;
    }
    return bHandled;
}

LRESULT CMainWnd::OnSize(UINT /*uMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/, BOOL& bHandled) {
    const SIZE corner = m_pm.GetRoundCorner();
    if (!::IsIconic(GetHWND()) && (corner.cx != 0 || corner.cy != 0)) {
        RECT rc = {};
        ::GetWindowRect(GetHWND(), &rc);
        ::OffsetRect(&rc, -rc.left, -rc.top);
        rc.right++;
        rc.bottom++;
        HRGN region = ::CreateRoundRectRgn(rc.left, rc.top, rc.right, rc.bottom, corner.cx, corner.cy);
        // The system owns the region from here on.
        if (region) ::SetWindowRgn(GetHWND(), region, TRUE);
    }
    bHandled = FALSE;
    return 0;
}

LRESULT CMainWnd::OnKeyDown(WPARAM wParam, bool& bHandled) {
    const MainControl focused = wParam == VK_RETURN ? IdOf(m_pm.GetFocus()) : MainControl::Count;
    if (focused == MainControl::Count || !kMainWindowControls[static_cast<size_t>(focused)].bEnterStarts) {
        bHandled = false;
        return 0;
    }
    if (PathEdit() && !PathEdit()->GetText().empty()) StartInstall();
    return 0;
}

void CMainWnd::OnSystemClose() { ::ShowWindow(GetHWND(), SW_HIDE); }

void CMainWnd::ShowPage(MainPage page) {
    if (CTabLayoutUI* tab = Tab()) tab->SelectItem(static_cast<int>(page));
}

bool CMainWnd::IsPageShown(MainPage page) const {
    const CTabLayoutUI* tab = Tab();
    return tab && tab->GetCurSel() == static_cast<int>(page);
}

void CMainWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == kNotifyWindowInit) {
        OnWindowInit();
        return;
    }
    if (!msg.pSender) return;
    if (msg.sType == kNotifyClick) {
        OnClick(IdOf(msg.pSender));
    } else if (msg.sType == kNotifyTextChanged) {
        if (IdOf(msg.pSender) == MainControl::PathEdit) msg.pSender->SetToolTip(msg.pSender->GetText());
    } else if (msg.sType == kNotifyTimer) {
        if (IdOf(msg.pSender) == MainControl::Progress) OnProgressTick();
    }
}

void CMainWnd::OnClick(MainControl id) {
    switch (id) {
    case MainControl::CloseButton:
        OnCloseRequest();
        break;
    case MainControl::MinButton:
        ::ShowWindow(GetHWND(), SW_MINIMIZE);
        break;
    case MainControl::BrowseButton:
        BrowseInstallFolder();
        break;
    case MainControl::InstallButton:
        StartInstall();
        break;
    case MainControl::StartButton:
        StartInstalledProgram();
        break;
    default:
        break;
    }
}

void CMainWnd::OnWindowInit() {
    SetIcon(kIconResource);
    ::SetForegroundWindow(GetHWND());
    ::BringWindowToTop(GetHWND());
    if (RefuseWhileProductRuns()) return;
    if (RefuseFavoritesLocation()) return;
    // Each name is looked up once; from here on the window knows its controls by their ids.
    for (const TMainControlRow& row : kMainWindowControls)
        m_controls[static_cast<size_t>(row.id)] = m_pm.FindControl(row.control.name);
    if (CControlUI* progress = Control(MainControl::Progress)) progress->SetAccessibleRole(ROLE_SYSTEM_PROGRESSBAR);
    FillDefaultInstallFolder();
}

bool CMainWnd::RefuseWhileProductRuns() {
    if (FindProcessByName(kProductExeName, false) == static_cast<DWORD>(-1)) return false;
    ShowMessageBoxSuccess(GetHWND(), kTextProductRunning, kOkCaption, kCancelCaption);
    CloseWindow();
    return true;
}

bool CMainWnd::RefuseFavoritesLocation() {
    if (!IsFavoritesLocation(g_strModuleDir)) return false;
    ShowMessageBoxError(GetHWND(), kTextRunFromFavorites, kOkCaption, kCancelCaption);
    CloseWindow();
    return true;
}

void CMainWnd::FillDefaultInstallFolder() {
    wchar_t systemDirectory[256] = {};
    ::GetSystemDirectoryW(systemDirectory, 255);
    m_strProposedFolder = ChooseDefaultInstallFolder(EarlierInstallFolder(), systemDirectory);
    SetInstallFolderText(m_strProposedFolder);
}

void CMainWnd::SetInstallFolderText(const std::wstring& folder) {
    CEditUI* edit = PathEdit();
    if (!edit) return;
    edit->SetText(folder);
    edit->SetToolTip(folder);
}

void CMainWnd::BrowseInstallFolder() {
    if (m_bBrowsing) {
        if (m_hBrowser) ::SetForegroundWindow(m_hBrowser);
        return;
    }
    BROWSEINFOW info = {};
    info.hwndOwner = nullptr;
    info.pidlRoot = nullptr;
    info.lpszTitle = kTextBrowseTitle;
    info.ulFlags = kBrowseFlags;
    info.lpfn = &CMainWnd::OnBrowserEvent;
    info.lParam = reinterpret_cast<LPARAM>(this);
    wchar_t path[512] = {};
    const unsigned installsBefore = m_nInstallsStarted;
    m_bBrowsing = true;
    if (PIDLIST_ABSOLUTE item = ::SHBrowseForFolderW(&info)) {
        ::SHGetPathFromIDListW(item, path);
        ::CoTaskMemFree(item);
    }
    m_bBrowsing = false;
    m_hBrowser = nullptr;
    if (path[0] == L'\0') return;
    // The field was read when the install started; a later pick would only mislead.
    if (m_nInstallsStarted != installsBefore || !::IsWindow(GetHWND())) return;
    SetInstallFolderText(AppendProductFolder(path));
}

int CALLBACK CMainWnd::OnBrowserEvent(HWND hWnd, UINT uMsg, LPARAM /*lParam*/, LPARAM data) {
    if (uMsg == BFFM_INITIALIZED) reinterpret_cast<CMainWnd*>(data)->m_hBrowser = hWnd;
    return 0;
}

bool CMainWnd::CheckInstallDrive(const std::wstring& folder) {
    const std::wstring drive = DriveComponent(folder);
    if (!drive.empty() && PathExists(drive.c_str())) return true;
    ShowMessageBoxError(GetHWND(), kTextDriveMissing, kOkCaption, kCancelCaption);
    return false;
}

void CMainWnd::StartInstall() {
    // The focus can stay on a control of the hidden setup page; a second worker would unpack
    // into the same folder at the same time and report twice.
    if (m_bInstallRunning) return;
    const std::wstring folder = PathEdit() ? PathEdit()->GetText() : std::wstring();
    if (!CheckInstallDrive(folder)) return;

    SetProgressRight(ProgressFraction(kProgressStartTag));
    if (CControlUI* progress = Progress()) {
        m_pm.SetTimer(progress, kProgressTimerId, kProgressIntervalMs);
        progress->SetTag(kProgressStartTag);
    }
    ShowPage(MainPage::Progress);

    // Everything the install writes and registers must name the folder absolutely: the text
    // "C:kavro" passes the drive check but means a folder below drive C's current folder.
    m_strInstallPath = GetFullPath(folder);
    m_bInstallPathProposed = !m_strProposedFolder.empty() && folder == m_strProposedFolder;
    m_bDesktopSelected = IsOptionSelected(MainControl::DesktopOption);
    m_bStartMenuSelected = IsOptionSelected(MainControl::StartMenuOption);
    m_bInstallRunning = true;
    ++m_nInstallsStarted;
    // Until the outcome arrives, the session's end waits, and Windows tells the user why.
    SetShutdownBlockReason(kTextShutdownBlocked);
    m_dwWorkerId = StartInstallWorker();
    if (m_dwWorkerId == 0) {
        // No outcome would ever arrive: the same road back as any failed install.
        OnInstallFailed(INSTALL_ERR_WORKER, static_cast<long>(::GetLastError()));
    }
}

bool CMainWnd::IsOptionSelected(MainControl id) const {
    const COptionUI* option = ControlCast<COptionUI>(Control(id));
    return option && option->IsSelected();
}

DWORD CMainWnd::StartInstallWorker() { return m_threads.StartThread(&InstallThreadProc, nullptr); }

bool CMainWnd::MayHaveRunningWorker() const {
    if (m_bInstallRunning) return true;
    if (m_dwWorkerId == 0) return false;
    // Opened by its id: the manager has closed its own handle once the routine returned, but
    // the thread goes on a little longer. An id that cannot be opened names no thread any more.
    HANDLE thread = ::OpenThread(SYNCHRONIZE, FALSE, m_dwWorkerId);
    if (!thread) return false;
    const bool running = ::WaitForSingleObject(thread, 0) == WAIT_TIMEOUT;
    ::CloseHandle(thread);
    return running;
}

void CMainWnd::OnProgressTick() {
    CControlUI* progress = Progress();
    const ProgressTick tick = NextProgressTick(static_cast<int>(progress->GetTag()));
    if (tick.bStop) {
        m_pm.KillTimer(progress);
        return;
    }
    progress->SetTag(static_cast<UINT_PTR>(tick.nTag));
    SetProgressRight(tick.fRight);
}

void CMainWnd::SetProgressRight(float right) {
    CControlUI* progress = Progress();
    if (!progress) return;
    progress->SetRelativePos(0.0f, 0.0f, right, 1.0f);
    // A reader hears the share of the bar that is filled.
    progress->SetAccessibleValue(ProgressPercentText(right));
}

void CMainWnd::OnInstallDone() {
    m_bInstallRunning = false;
    SetShutdownBlockReason(nullptr);
    ShowPage(MainPage::Finished);
    if (Progress()) m_pm.KillTimer(Progress());
    SetProgressRight(1.0f);
}

void CMainWnd::OnInstallFailed(long code, long detail) {
    m_bInstallRunning = false;
    SetShutdownBlockReason(nullptr);
    const std::wstring text = GetInstallFailureText(code, detail);
    LogInstallFailure(code, detail);
    ShowPage(MainPage::Setup);
    if (Progress()) m_pm.KillTimer(Progress());
    SetProgressRight(ProgressFraction(kProgressStartTag));
    ShowMessageBoxError(GetHWND(), text, kOkCaption, kCancelCaption);
}

LRESULT CMainWnd::OnQueryEndSession() {
    // A session that ends now would end the process in the middle of unpacking, and the user
    // would not know; Windows shows the reason registered when the install started.
    return m_bInstallRunning ? FALSE : TRUE;
}

void CMainWnd::OnEndSession(bool ending) {
    // Ending anyway (the user chose to, or the system forces it): the same end as a confirmed
    // close, the worker ended where it stands. The system may end the process as soon as this
    // returns; it ends it the same way. Not ending: the install goes on.
    if (ending) CloseWindow();
}

void CMainWnd::SetShutdownBlockReason(const wchar_t* reason) {
    // Neither result matters: without a reason Windows names the window instead, and one that
    // is not there needs no withdrawing.
    if (reason)
        ::ShutdownBlockReasonCreate(GetHWND(), reason);
    else
        ::ShutdownBlockReasonDestroy(GetHWND());
}

void CMainWnd::OnCloseRequest() {
    if (IsPageShown(MainPage::Finished)) {
        CloseWindow();
        return;
    }
    if (ShowMessageBoxError(GetHWND(), kTextCloseUnfinished, kOkCaption, kCancelCaption) == IDOK)
        CloseWindow();
}

void CMainWnd::StartInstalledProgram() {
    // The folder the install went to, whatever the field shows by now.
    const std::wstring program = ProgramPath(m_strInstallPath);
    ::ShellExecuteW(nullptr, L"open", program.c_str(), L"-install", L"", SW_SHOWNORMAL);
    CloseWindow();
}

void CMainWnd::CloseWindow() {
    // The browser's own loop would keep the process alive after the window has gone.
    if (m_hBrowser) ::PostMessageW(m_hBrowser, WM_COMMAND, IDCANCEL, 0);
    if (::IsWindow(GetHWND())) Close(0);
}
