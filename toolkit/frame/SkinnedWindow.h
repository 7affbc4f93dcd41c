#pragma once
#include <windows.h>

#include "toolkit/controls/ControlUI.h"
#include "toolkit/window/NotifyUI.h"
#include "toolkit/window/PaintManagerUI.h"
#include "toolkit/window/WindowWnd.h"

// What acts on a press inside a window's caption band; a press on anything else there drags
// the window.
enum class CaptionPress {
    Buttons,       // buttons only: an option or a combo box in the band drags
    AllClickable,  // buttons, options and combo boxes
};

// Base of every frameless skinned window, so that each window writes only what is its own:
// - creation builds the window's layout, attaches it and checks it (IsLayoutUsable); a window
//   whose layout fails is not created at all rather than shown without its controls;
// - no frame: the whole window is client area, nothing is painted outside it, and the caption
//   band of the layout drags the window except on what the window lets act there;
// - no keyboard menu, and the system close command closes with result 0 unless the window says
//   otherwise (OnSystemClose);
// - everything else goes to the window's own handling first (OnMessage), then to the toolkit.
// The derived window receives its controls' notifications (Notify) and owns this paint manager.
class CSkinnedWindow : public CWindowWnd, public INotifyUI {
public:
    // The window's paint manager: its controls, settings and notification receivers.
    CPaintManagerUI& GetPaintManager() { return m_pm; }
    const CPaintManagerUI& GetPaintManager() const { return m_pm; }

    // Builds `layout` without a window and checks it with `usable`, as the window's creation
    // would; false when it cannot be built (missing, not well-formed, no known control at its
    // root) or fails the check.
    static bool CanBuildLayout(LPCWSTR layout, bool (*usable)(const CPaintManagerUI&));

protected:
    explicit CSkinnedWindow(CaptionPress caption) : m_caption(caption) {}

    // The layout file of the window in the skin archive.
    virtual LPCWSTR GetLayoutFile() const = 0;
    // Whether the layout just attached gives the window's code what it needs.
    virtual bool IsLayoutUsable() const { return true; }
    // Style bits that the window drops at its creation; WS_CLIPSIBLINGS and WS_CLIPCHILDREN are
    // always added.
    virtual DWORD GetDroppedStyle() const { return 0; }
    // The system close command (SC_CLOSE, as Alt+F4 sends it).
    virtual void OnSystemClose() { Close(0); }
    // The window's own handling of a message, before the frame's and the toolkit's: true when it
    // took the message, with its result in `lRes`.
    virtual bool OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

    UINT GetClassStyle() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) final;

    CPaintManagerUI m_pm;

private:
    LRESULT OnCreate();
    LRESULT OnNcHitTest(LPARAM lParam) const;

    CaptionPress m_caption;
};
