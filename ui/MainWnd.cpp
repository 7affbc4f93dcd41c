#include "ui/MainWnd.h"

#include <oleacc.h>
#include <shellapi.h>
#include <shlobj.h>
#include <windowsx.h>

#include "install/InstallLayout.h"
#include "install/InstallOutcome.h"
#include "install/InstallWorker.h"
#include "install/ProductNames.h"
#include "install/Registration.h"
#include "support/ModuleDirectory.h"
#include "support/SystemHelpers.h"
#include "toolkit/base/WindowGeometry.h"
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

CMainWnd::CMainWnd(HINSTANCE hInstance) : m_hInstance(hInstance) { g_pMainWnd = this; }

CMainWnd::~CMainWnd() {
    m_threads.TerminateAllThreads();
    m_hInstance = nullptr;
    g_pMainWnd = nullptr;
}

LPCWSTR CMainWnd::GetWindowClassName() const { return kMainWindowClass; }

UINT CMainWnd::GetClassStyle() const { return CS_DBLCLKS; }

HWND CMainWnd::GetInstallWindow() { return GetHWND(); }

HINSTANCE CMainWnd::GetInstallInstance() { return m_hInstance; }

std::wstring CMainWnd::GetInstallPath() { return m_strInstallPath; }

bool CMainWnd::IsDesktopOptionSelected() { return m_bDesktopSelected; }

bool CMainWnd::IsStartMenuOptionSelected() { return m_bStartMenuSelected; }

bool CMainWnd::IsInstallPathProposed() { return m_bInstallPathProposed; }

LRESULT CMainWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    BOOL bHandled = TRUE;
    switch (uMsg) {
    case WM_CREATE:
        result = OnCreate();
        break;
    case WM_SIZE:
        result = OnSize(uMsg, wParam, lParam, bHandled);
        break;
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
        break;
    case WM_NCHITTEST:
        result = OnNcHitTest(lParam);
        break;
    case WM_NCACTIVATE:
        result = TRUE;
        break;
    case WM_KEYDOWN:
        result = OnKeyDown(wParam, bHandled);
        break;
    case WM_SYSCOMMAND:
        result = OnSysCommand(wParam, bHandled);
        break;
    case WM_INSTALL_DONE:
        OnInstallDone();
        break;
    case WM_INSTALL_FAILED:
        OnInstallFailed(static_cast<long>(wParam), static_cast<long>(lParam));
        break;
    case WM_QUERYENDSESSION:
        result = OnQueryEndSession();
        break;
    case WM_ENDSESSION:
        OnEndSession(wParam != FALSE);
        break;
    default:
        bHandled = FALSE;
        break;
    }
    if (bHandled) return result;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CMainWnd::OnCreate() {
    LONG_PTR style = ::GetWindowLongPtrW(GetHWND(), GWL_STYLE);
    style &= ~static_cast<LONG_PTR>(WS_THICKFRAME);
    style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    ::SetWindowLongPtrW(GetHWND(), GWL_STYLE, style);

    m_pm.Init(GetHWND());
    CDialogBuilder builder;
    CControlUI* root = builder.Create(kMainLayout, nullptr, &m_pm);
    // A window without its controls could be neither seen nor closed: no window at all.
    if (!m_pm.AttachDialog(root) || !HasMainWindowControls(m_pm)) return -1;
    m_pm.AddNotifier(this);
    return 0;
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

LRESULT CMainWnd::OnNcHitTest(LPARAM lParam) {
    // Buttons, options and combo boxes in the caption band act; anything else there drags.
    return m_pm.CaptionHitTest(lParam, {L"Button", L"Option", L"Combo"});
}

LRESULT CMainWnd::OnKeyDown(WPARAM wParam, BOOL& bHandled) {
    if (wParam != VK_RETURN) {
        bHandled = FALSE;
        return 0;
    }
    CControlUI* focus = m_pm.GetFocus();
    if (!focus || (focus->GetName() != L"start_install_btn" && focus->GetName() != L"path_edit")) {
        bHandled = FALSE;
        return 0;
    }
    if (m_pPathEdit && !m_pPathEdit->GetText().empty()) StartInstall();
    return 0;
}

LRESULT CMainWnd::OnSysCommand(WPARAM wParam, BOOL& bHandled) {
    const WPARAM command = wParam & 0xFFF0;
    if (command == SC_CLOSE) {
        // The system close only hides the window: an install in progress goes on, and a
        // second start of the installer shows the window again.
        ::ShowWindow(GetHWND(), SW_HIDE);
        return 0;
    }
    if (command == SC_KEYMENU) return 0;
    bHandled = FALSE;
    return 0;
}

void CMainWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == L"windowinit") {
        OnWindowInit();
        return;
    }
    if (!msg.pSender) return;
    const std::wstring& name = msg.pSender->GetName();
    if (msg.sType == L"click") {
        if (name == L"close_btn")
            OnCloseRequest();
        else if (name == L"min_btn")
            ::ShowWindow(GetHWND(), SW_MINIMIZE);
        else if (name == L"selected_path_btn")
            BrowseInstallFolder();
        else if (name == L"start_install_btn")
            StartInstall();
        else if (name == L"start_exe_btn")
            StartInstalledProgram();
    } else if (msg.sType == L"textchanged") {
        if (name == L"path_edit") msg.pSender->SetToolTip(msg.pSender->GetText());
    } else if (msg.sType == L"timer") {
        if (m_pProgress && msg.pSender == m_pProgress) OnProgressTick();
    }
}

void CMainWnd::OnWindowInit() {
    SetIcon(kIconResource);
    ::SetForegroundWindow(GetHWND());
    ::BringWindowToTop(GetHWND());
    if (RefuseWhileProductRuns()) return;
    if (RefuseFavoritesLocation()) return;
    m_pTab = m_pm.FindControlAs<CTabLayoutUI>(L"childpage_tab");
    m_pProgress = m_pm.FindControl(L"progress_val");
    if (m_pProgress) m_pProgress->SetAccessibleRole(ROLE_SYSTEM_PROGRESSBAR);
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
    m_pPathEdit = m_pm.FindControlAs<CEditUI>(L"path_edit");
    SetInstallFolderText(m_strProposedFolder);
}

void CMainWnd::SetInstallFolderText(const std::wstring& folder) {
    if (!m_pPathEdit) return;
    m_pPathEdit->SetText(folder);
    m_pPathEdit->SetToolTip(folder);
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
    const std::wstring folder = m_pPathEdit ? m_pPathEdit->GetText() : std::wstring();
    if (!CheckInstallDrive(folder)) return;

    SetProgressRight(ProgressFraction(kProgressStartTag));
    if (m_pProgress) {
        m_pm.SetTimer(m_pProgress, kProgressTimerId, kProgressIntervalMs);
        m_pProgress->SetTag(kProgressStartTag);
    }
    if (m_pTab) m_pTab->SelectItem(kProgressPage);

    // Everything the install writes and registers must name the folder absolutely: the text
    // "C:kavro" passes the drive check but means a folder below drive C's current folder.
    m_strInstallPath = GetFullPath(folder);
    m_bInstallPathProposed = !m_strProposedFolder.empty() && folder == m_strProposedFolder;
    COptionUI* desktop = m_pm.FindControlAs<COptionUI>(L"desktop_opt");
    COptionUI* startMenu = m_pm.FindControlAs<COptionUI>(L"start_menu_opt");
    m_bDesktopSelected = desktop && desktop->IsSelected();
    m_bStartMenuSelected = startMenu && startMenu->IsSelected();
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
    const ProgressTick tick = NextProgressTick(static_cast<int>(m_pProgress->GetTag()));
    if (tick.bStop) {
        m_pm.KillTimer(m_pProgress);
        return;
    }
    m_pProgress->SetTag(static_cast<UINT_PTR>(tick.nTag));
    SetProgressRight(tick.fRight);
}

void CMainWnd::SetProgressRight(float right) {
    if (!m_pProgress) return;
    m_pProgress->SetRelativePos(0.0f, 0.0f, right, 1.0f);
    // A reader hears the share of the bar that is filled.
    m_pProgress->SetAccessibleValue(ProgressPercentText(right));
}

void CMainWnd::OnInstallDone() {
    m_bInstallRunning = false;
    SetShutdownBlockReason(nullptr);
    if (m_pTab) m_pTab->SelectItem(kFinishedPage);
    if (m_pProgress) m_pm.KillTimer(m_pProgress);
    SetProgressRight(1.0f);
}

void CMainWnd::OnInstallFailed(long code, long detail) {
    m_bInstallRunning = false;
    SetShutdownBlockReason(nullptr);
    const std::wstring text = GetInstallFailureText(code, detail);
    LogInstallFailure(code, detail);
    if (m_pTab) m_pTab->SelectItem(kSetupPage);
    if (m_pProgress) m_pm.KillTimer(m_pProgress);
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
    if (m_pTab && m_pTab->GetCurSel() == kFinishedPage) {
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
