// The installer's main window: a frameless skinned window with three pages (setup, progress,
// finished), the install-folder field with its checks, and the outcome of the install worker.
#pragma once

#include <windows.h>

#include <string>

#include "install/InstallHost.h"
#include "support/ThreadManager.h"
#include "toolkit/Toolkit.h"
#include "ui/WindowLayouts.h"

// CWebBrowserEventHandler: the events of a web browser control that a page of the skin may
// embed. No page holds one, so every event keeps the interface's empty default; the base stays,
// so that such a page needs no change of the window's bases.
class CMainWnd : public CSkinnedWindow, public CWebBrowserEventHandler, public IInstallHost {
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
    LPCWSTR GetLayoutFile() const override;
    bool IsLayoutUsable() const override;
    // The sizing border goes: the window keeps the layout's size.
    DWORD GetDroppedStyle() const override { return WS_THICKFRAME; }
    // The system close only hides the window: an install in progress goes on, and a second
    // start of the installer shows the window again.
    void OnSystemClose() override;
    bool OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) override;
    // Gives the window its rounded region; the message then goes on to the toolkit.
    virtual LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

private:
    // The control bound to `id` at "windowinit" (kMainWindowControls); null before, or when the
    // window refused to start.
    CControlUI* Control(MainControl id) const { return m_controls[static_cast<size_t>(id)]; }
    CTabLayoutUI* Tab() const { return ControlCast<CTabLayoutUI>(Control(MainControl::Tab)); }
    CEditUI* PathEdit() const { return ControlCast<CEditUI>(Control(MainControl::PathEdit)); }
    CControlUI* Progress() const { return Control(MainControl::Progress); }
    // The id of a bound control; MainControl::Count for any other.
    MainControl IdOf(const CControlUI* control) const;
    // What a click on a control of the window does.
    void OnClick(MainControl id);
    void ShowPage(MainPage page);
    bool IsPageShown(MainPage page) const;
    bool IsOptionSelected(MainControl id) const;

    LRESULT OnKeyDown(WPARAM wParam, bool& bHandled);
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
    CWindowMultiThreadManager m_threads;
    // The controls by id, bound at "windowinit" (the tab, path edit and progress references
    // among them).
    CControlUI* m_controls[static_cast<size_t>(MainControl::Count)] = {};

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
