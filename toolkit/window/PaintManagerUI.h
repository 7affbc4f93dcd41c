#pragma once
#include <windows.h>
#include <memory>
#include <string>
#include <vector>
#include "toolkit/accessibility/AccessibleHost.h"
#include "toolkit/controls/ControlUI.h"
#include "InputRouter.h"
#include "KeyboardFocus.h"
#include "NativeFields.h"
#include "NotifyUI.h"

class CImageCache;
class CFontTable;
class CTimerTable;
class CTooltipHost;
class CPaintBuffer;
struct TImageInfo;

// One per window: owns the control tree built from the window's layout, paints it double
// buffered, hands the window's messages to its parts (the keyboard focus, the input routing,
// the native fields, the fonts, images, timers and tooltips, each a class with its own state),
// and sends the controls' notifications to the registered receivers. Lives on the window's
// thread. It knows the controls only as CControlUI; what one kind of control needs of it goes
// through the hooks of that base class.
class CPaintManagerUI final : public CAccessibleHost {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // Module instance and resource archive (shared by every window).
    static void SetInstance(HINSTANCE hInst);
    static HINSTANCE GetInstance();
    static bool SetResourceZip(const void* data, unsigned int size, const char* password);

    void Init(HWND hWnd, LPCWSTR pstrName = nullptr);
    const std::wstring& GetName() const { return m_sName; }

    // Takes ownership of the tree (null is refused) and lays it out on the next paint.
    bool AttachDialog(CControlUI* pRoot);
    CControlUI* GetRoot() const override { return m_pRoot.get(); }

    bool AddNotifier(INotifyUI* pNotifier);
    bool RemoveNotifier(INotifyUI* pNotifier);
    // Sends a notification to every receiver, synchronously.
    void SendNotify(CControlUI* pSender, const std::wstring& type, WPARAM wParam = 0,
                    LPARAM lParam = 0) override;

    CControlUI* FindControl(const std::wstring& name) const;
    CControlUI* FindControl(POINT pt) const override;
    // FindControl(name) as a given class; null when missing or of another class.
    template <class T>
    T* FindControlAs(const std::wstring& name) const {
        return ControlCast<T>(FindControl(name));
    }

    CControlUI* GetFocus() const override { return m_focus.Get(); }
    void SetFocus(CControlUI* pControl) override { m_focus.Set(pControl); }
    CControlUI* GetHot() const override { return m_input.GetHot(); }
    void OnPageShown(CControlUI* page) override;
    // Whether the focused control is drawn with its mark, for every window (CKeyboardFocus).
    static void ShowFocusMark(bool bShow) { CKeyboardFocus::ShowMark(bShow); }
    void SetFocusMarkColor(DWORD argb) { m_focus.SetMarkColor(argb); }

    // Per-control timers: the window's timer, delivered as "timer" notifications with the
    // control as sender and the identifier as wParam. Setting a running timer again
    // restarts it with the new interval.
    bool SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse);
    bool KillTimer(CControlUI* pControl, UINT nTimerID);
    void KillTimer(CControlUI* pControl);
    void RemoveAllTimers();

    // Window settings from the layout's window element, set at 96 DPI and read at the
    // window's.
    SIZE GetInitSize() const;
    void SetInitSize(int cx, int cy);
    RECT GetCaptionRect() const;
    void SetCaptionRect(const RECT& rc) { m_rcCaption = rc; }
    SIZE GetRoundCorner() const;
    void SetRoundCorner(int cx, int cy) { m_szRoundCorner = {cx, cy}; }

    // The DPI the window is drawn at (GetDpi) is taken from the system at Init (a window with
    // an owner that has a manager takes the owner's) and changed by WM_DPICHANGED. Every length
    // of the layout is scaled by it; at 96 nothing is.
    // Changes the DPI: fonts made anew at their scaled size, images taken again for it, the
    // layout redone; the window keeps its size. WM_DPICHANGED does this, then gives the window
    // the suggested rectangle, and boxes it owns follow: their size at the new DPI, centred
    // on it again.
    void SetDpi(UINT dpi);

    // Fonts by index: face, pixel size, weight. An unknown index gives the default font.
    int AddFont(int id, const std::wstring& face, int size, bool bold, bool underline, bool italic,
                bool isDefault);
    HFONT GetFont(int id) const override;
    // Decoded image of the resource archive (cached), or null when it cannot be read.
    const TImageInfo* GetImage(const std::wstring& path);
    // The image for drawing at the window's DPI: its size is the image's own scaled by the
    // DPI, taken from the skin's nearest variant at or above the scale (LAYOUT.md).
    const TImageInfo* GetScaledImage(const std::wstring& path) override;
    // The scaled image shrunk to a smaller size by area averaging (null when it cannot be).
    const TImageInfo* GetShrunkImage(const std::wstring& path, int width, int height) override;

    void NeedUpdate() override;
    void Invalidate();
    void Invalidate(const RECT& rc) override;
    bool IsLayoutDone() const { return m_bFirstLayout; }
    // Lays the tree out now when it needs it (normally done before painting).
    void UpdateLayout() override;
    // Paints the whole client area into `hDC` (also used for screenshots in tests).
    void PaintTo(HDC hDC, const RECT& rcPaint);

    // The toolkit's handling of a window message; true when it took it.
    bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    // Offered every message of the modal loop first; true when the toolkit consumed it.
    static bool TranslateMessage(const MSG* pMsg);

    // What screen readers see: the controls they are told about and the pages that group them
    // (child id = index + 1), the window's own role and name (0 and empty: a client area named
    // by the window title), and the events that tell them about changes (`pControl` null: the
    // window itself). The members of `scope` (the window when null) come first, `direct` of
    // them, then the members of each page among them, and so on.
    std::vector<CControlUI*> GetAccessibleControls(CControlUI* scope = nullptr,
                                                   size_t* direct = nullptr) const override;
    LONG GetAccessibleChildId(const CControlUI* pControl, CControlUI* scope = nullptr) const override;
    void SetAccessibleWindow(DWORD role, const std::wstring& name);
    DWORD GetAccessibleWindowRole() const override;
    const std::wstring& GetAccessibleWindowName() const override;
    void NotifyAccessibleEvent(DWORD event, const CControlUI* pControl) override;
    // A reader's "press" of a child, carried out from the window's own message.
    bool PostAccessibleAction(LONG childId) const override;

    // Called by controls.
    void ReapControl(CControlUI* pControl) override;
    void RegisterNativeField(CControlUI* pControl) override;
    void UnregisterNativeField(CControlUI* pControl) override;
    void UpdateToolTip() override;
    void SetNativeToolTip(HWND hWndChild, const std::wstring& text) override;

private:
    // Every initialised manager of the thread, for the modal loop's pre-translation.
    static std::vector<CPaintManagerUI*>& Instances();
    // Posted with wParam 0 to send "windowinit", with kAfterFirstPicture after the first
    // picture.
    static UINT WindowInitMessage();
    static const WPARAM kAfterFirstPicture = 1;
    void DoLayout();
    void OnDpiChanged(UINT dpi, const RECT* suggested);
    void OnPaint();
    void OnWindowInit();
    void OnFirstPictureOut();
    void OnSystemColorsChanged();
    bool OnTimer(UINT_PTR id);
    void OnDestroy();
    LRESULT AnswerLocator(WPARAM atom, LPARAM query) const;
    LRESULT AnswerGetObject(WPARAM wParam, LPARAM lParam);
    static UINT AccessibleActionMessage();
    void OnAccessibleAction(LONG childId);
    void DisconnectAccessible();

    std::wstring m_sName;
    std::unique_ptr<CControlUI> m_pRoot;
    std::vector<INotifyUI*> m_notifiers;
    // Each part sees the window through CControlHost; the focus reads the native fields and
    // the input moves the focus, so they are made in this order.
    CNativeFields m_fields;
    CKeyboardFocus m_focus{*this, m_fields};
    CInputRouter m_input{*this, m_focus};
    bool m_bNeedUpdate = true;
    bool m_bFirstLayout = false;
    bool m_bInitSent = false;
    bool m_bInitPosted = false;
    bool m_bFirstPictureOut = false;
    SIZE m_szInit = {0, 0};
    RECT m_rcCaption = {0, 0, 0, 0};
    SIZE m_szRoundCorner = {0, 0};
    std::unique_ptr<CFontTable> m_fonts;
    std::unique_ptr<CImageCache> m_images;
    std::unique_ptr<CTimerTable> m_timers;
    std::unique_ptr<CTooltipHost> m_tooltip;
    std::unique_ptr<CPaintBuffer> m_buffer;
    DWORD m_dwAccRole = 0;
    std::wstring m_sAccName;
    class CAccessibleWindow* m_pAccessible = nullptr;  // one reference held while the window lives
};
