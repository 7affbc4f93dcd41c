// The installer's main window: a frameless skinned window with three pages (setup, progress,
// finished), the install-folder field with its checks, and the outcome of the install worker.
#pragma once

#include <windows.h>

#include <string>

#include "install/InstallHost.h"
#include "support/ThreadManager.h"
#include "toolkit/Toolkit.h"

class CMainWnd : public CWindowWnd, public INotifyUI, public CWebBrowserEventHandler, public IInstallHost {
public:
    explicit CMainWnd(HINSTANCE hInstance);
    // Ends any install worker still running before anything else goes.
    ~CMainWnd() override;

    CMainWnd(const CMainWnd&) = delete;
    CMainWnd& operator=(const CMainWnd&) = delete;

    // The start-install action of the start button and the Enter key.
    void StartInstall();
    // Lets the user pick the install folder with the shell's folder browser.
    void BrowseInstallFolder();

    // True from the start of an install until its outcome message has been handled.
    bool IsInstallRunning() const { return m_bInstallRunning; }
    // True while an install worker may still run: also after its outcome has arrived, until
    // its thread has really ended (it still frees memory after posting).
    bool MayHaveRunningWorker() const;

    void Notify(TNotifyUI& msg) override;

    // The window's paint manager: its controls, settings and notification receivers.
    CPaintManagerUI& GetPaintManager() { return m_pm; }

    // What the install worker reads (once, at its start, on its own thread).
    HWND GetInstallWindow() override;
    HINSTANCE GetInstallInstance() override;
    std::wstring GetInstallPath() override;
    bool IsDesktopOptionSelected() override;
    bool IsStartMenuOptionSelected() override;
    bool IsInstallPathProposed() override;

protected:
    // Starts InstallThreadProc on a managed thread; its id, 0 when no thread could be made.
    virtual DWORD StartInstallWorker();
    // Registers (reason) or withdraws (null) the reason that Windows shows in its shutdown and
    // sign-out screen for this window.
    virtual void SetShutdownBlockReason(const wchar_t* reason);

    LPCWSTR GetWindowClassName() const override;
    UINT GetClassStyle() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    // Gives the window its rounded region; the message then goes on to the toolkit.
    virtual LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

private:
    LRESULT OnCreate();
    LRESULT OnNcHitTest(LPARAM lParam);
    LRESULT OnKeyDown(WPARAM wParam, BOOL& bHandled);
    LRESULT OnSysCommand(WPARAM wParam, BOOL& bHandled);
    void OnInstallDone();
    void OnInstallFailed(long code, long detail);
    // The session's end: asked while an install runs, refused; ending, the window closes.
    LRESULT OnQueryEndSession();
    void OnEndSession(bool ending);

    void OnWindowInit();
    // The two start checks; true when the window refused and is closing.
    bool RefuseWhileProductRuns();
    bool RefuseFavoritesLocation();
    void FillDefaultInstallFolder();
    void SetInstallFolderText(const std::wstring& folder);
    // True when the drive of the folder text exists; otherwise tells the user.
    bool CheckInstallDrive(const std::wstring& folder);
    void OnCloseRequest();
    void OnProgressTick();
    void SetProgressRight(float right);
    void StartInstalledProgram();
    void CloseWindow();
    static int CALLBACK OnBrowserEvent(HWND hWnd, UINT uMsg, LPARAM lParam, LPARAM data);

    HINSTANCE m_hInstance;
    CPaintManagerUI m_pm;
    CWindowMultiThreadManager m_threads;
    CTabLayoutUI* m_pTab = nullptr;
    CEditUI* m_pPathEdit = nullptr;
    CControlUI* m_pProgress = nullptr;

    // The worker's inputs, taken on the window's thread when the install starts, so that the
    // worker never touches the controls from its own thread.
    std::wstring m_strInstallPath;
    // The folder text the window proposed, and whether the field still held it at the start.
    std::wstring m_strProposedFolder;
    bool m_bInstallPathProposed = false;
    bool m_bDesktopSelected = false;
    bool m_bStartMenuSelected = false;
    bool m_bInstallRunning = false;
    DWORD m_dwWorkerId = 0;
    // Counts the installs started, so that a folder picked in a browser opened before one
    // started is not taken for the next.
    unsigned m_nInstallsStarted = 0;
    // The open folder browser: it has no owner and runs its own loop, so the window must end
    // it itself when it closes, and must not open a second one.
    bool m_bBrowsing = false;
    HWND m_hBrowser = nullptr;
};

// Pages of "childpage_tab".
const int kSetupPage = 0;
const int kProgressPage = 1;
const int kFinishedPage = 2;
