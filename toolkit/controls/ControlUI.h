#pragma once
#include <windows.h>
#include "ControlHost.h"
#include "toolkit/base/FunctionRef.h"
#include "toolkit/images/RenderUI.h"
#include <string>

class CControlUI;

// Input routed by the paint manager to one control.
enum class UIEventType {
    MouseEnter,
    MouseLeave,
    MouseMove,
    ButtonDown,
    ButtonUp,
    DblClick,
    KeyDown,
    Char,
    SetFocus,
    KillFocus,
    SetCursor,
    Timer
};

struct TEventUI {
    UIEventType Type = UIEventType::MouseMove;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse = {0, 0};
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    WORD wKeyState = 0;
};

// Hands one piece of the window's input to a control (to none when null), stamped now.
void SendUIEvent(CControlUI* pControl, UIEventType type, POINT pt, WPARAM wParam = 0);

// Relative placement: four fractions of the parent's width and height.
struct TRelativePosUI {
    bool bRelative = false;
    float fLeft = 0.f;
    float fTop = 0.f;
    float fRight = 0.f;
    float fBottom = 0.f;
};

// The kinds of control that callers look for beyond CControlUI. The program is built without
// run-time type information (its type records cost the engine 4.6 KB): a control says
// itself which kinds it is, and ControlCast below turns that into a pointer.
enum class ControlKind { Container, TabLayout, Label, Button, Edit, Option, Combo };

// Base of every control: placement, state, look and the common attributes of the layout.
class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    // The toolkit class name ("Control", "Label", "Button", "Option", "Combo", ...).
    virtual LPCWSTR GetClass() const;
    // Whether the control is of that kind (its class or one that it derives from).
    virtual bool IsKind(ControlKind kind) const;

    const std::wstring& GetName() const { return m_sName; }
    void SetName(const std::wstring& name) { m_sName = name; }
    virtual std::wstring GetText() const;
    virtual void SetText(const std::wstring& text);
    const std::wstring& GetToolTip() const { return m_sToolTip; }
    virtual void SetToolTip(const std::wstring& text);
    UINT_PTR GetTag() const { return m_pTag; }
    void SetTag(UINT_PTR tag) { m_pTag = tag; }

    bool IsVisible() const { return m_bVisible; }
    virtual void SetVisible(bool bVisible = true);
    // Visible and every ancestor visible too (a page of a tab layout that is not selected
    // hides its whole subtree).
    bool IsVisibleInTree() const;
    // Whether this control shows a child of its own (a tab layout shows only one page).
    virtual bool ShowsChild(const CControlUI* child) const;
    bool IsEnabled() const { return m_bEnabled; }
    virtual void SetEnabled(bool bEnabled = true);
    bool IsMouseEnabled() const { return m_bMouseEnabled; }
    void SetMouseEnabled(bool b) { m_bMouseEnabled = b; }
    virtual bool IsFocusable() const { return false; }
    // Whether the control shows itself selected (an option that is on).
    virtual bool IsSelected() const;
    bool IsFocused() const;
    void SetFocus();

    // Placement.
    const RECT& GetPos() const { return m_rcItem; }
    virtual void SetPos(const RECT& rc);
    bool IsFloat() const { return m_bFloat; }
    void SetFloat(bool b);
    // The "pos" of a floating control: offsets inside its parent (or added to the edges of
    // its relative placement).
    const RECT& GetFloatPos() const { return m_rcFloat; }
    void SetFloatPos(const RECT& rc);
    int GetFixedWidth() const { return m_cxFixed; }
    void SetFixedWidth(int cx);
    int GetFixedHeight() const { return m_cyFixed; }
    void SetFixedHeight(int cy);
    const RECT& GetPadding() const { return m_rcPadding; }
    void SetPadding(const RECT& rc);
    const TRelativePosUI& GetRelativePos() const { return m_relative; }
    void SetRelativePos(float left, float top, float right, float bottom);
    void ClearRelativePos();

    // Look.
    DWORD GetBkColor() const { return m_dwBkColor; }
    void SetBkColor(DWORD argb);
    const std::wstring& GetBkImage() const { return m_sBkImage; }
    void SetBkImage(const std::wstring& image);
    // Each image value the control may draw that is set, with the layout attribute that sets it.
    virtual void ForEachImage(FunctionRef<void(const wchar_t* attribute, const std::wstring& value)> fn) const;
    void SetBorderColor(DWORD argb);
    void SetBorderSize(int size);
    DWORD GetTextColor() const { return m_dwTextColor; }
    void SetTextColor(DWORD argb);
    void SetDisabledTextColor(DWORD argb);
    int GetFont() const { return m_iFont; }
    void SetFont(int index);
    UINT GetTextAlign() const { return m_uTextAlign; }
    void SetTextAlign(UINT align);
    void SetTextPadding(const RECT& rc);
    void SetMultiLine(bool b);
    void SetEndEllipsis(bool b);
    void SetCursor(LPCWSTR systemCursor);

    // Tree.
    CControlHost* GetManager() const { return m_pManager; }
    CControlUI* GetParent() const { return m_pParent; }
    virtual void SetManager(CControlHost* pManager, CControlUI* pParent);
    // Visits this control and its subtree, parents before children.
    virtual void ForEach(FunctionRef<void(CControlUI*)> fn);
    virtual CControlUI* FindControlByName(const std::wstring& name);
    // Topmost visible control under the point that takes hits (mouse enabled), or null.
    virtual CControlUI* FindControlAt(POINT pt);

    // Layout and drawing.
    virtual void DoEvent(TEventUI& event);
    virtual void DoPaint(HDC hDC, const RECT& rcPaint);
    virtual void PaintStatusImage(HDC hDC);
    virtual void PaintText(HDC hDC);
    // Draws an image attribute value into this control's rectangle; false when it cannot.
    // With an opaque `shapeColor`, only the image's shape is drawn, in that colour.
    bool DrawImage(HDC hDC, const std::wstring& image, DWORD shapeColor = 0);
    void Invalidate();
    // What changed decides which of the two a control calls. NeedUpdate: what lies inside this
    // control changed (a container gained or lost a child, a tab shows another page), so its
    // children must be placed again. NeedParentUpdate: this control's own place in its parent
    // changed (fixed size, float or relative position, padding, visibility), so its parent must
    // place its children again. The toolkit lays a window out only from its root, so both ask
    // the manager to lay out the whole tree before the next paint and repaint the window; they
    // stay apart so that each caller says which part moved.
    void NeedUpdate();
    void NeedParentUpdate();

    // What a screen reader is told. Role: set, or the class's own (0: not shown to readers, as
    // a container whose children are shown instead). Name: set, else the text, else the
    // tooltip (an image-only button's tooltip names it). Value: set by the owner; a change
    // raises the reader's value event.
    DWORD GetAccessibleRole() const { return m_dwAccRole ? m_dwAccRole : GetDefaultAccessibleRole(); }
    void SetAccessibleRole(DWORD role) { m_dwAccRole = role; }
    std::wstring GetAccessibleName() const;
    void SetAccessibleName(const std::wstring& name) { m_sAccName = name; }
    virtual std::wstring GetAccessibleValue() const { return m_sAccValue; }
    void SetAccessibleValue(const std::wstring& value);

    // A control drawn by a native child window of its own registers with its host
    // (CControlHost::RegisterNativeField), which then calls these on the window's thread.
    virtual HWND GetNativeWindow() const;
    virtual void CreateNativeWindow();  // once the window's first picture is out
    virtual void SyncNativeWindow();    // position, visibility, font after a layout
    // The window's WM_COMMAND and WM_CTLCOLOR* messages about the child; true when handled.
    virtual bool OnNativeMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

    // A layout attribute; unknown names are ignored.
    virtual void SetAttribute(const std::wstring& name, const std::wstring& value);
    // What a click does; "click" is sent here. False when disabled or invisible.
    virtual bool Activate();

protected:
    virtual DWORD GetDefaultAccessibleRole() const;
    // DoPaint's steps that no control changes: defined inline beside DoPaint, their one caller.
    void PaintBkColor(HDC hDC);
    void PaintBkImage(HDC hDC);
    void PaintBorder(HDC hDC);
    // A length of the layout (written for 96 DPI) at the window's DPI.
    int Scaled(int value) const;
    RECT Scaled(const RECT& rc) const;
    // The control's rectangle less its text padding.
    RECT TextRect() const;

    CControlHost* m_pManager = nullptr;
    CControlUI* m_pParent = nullptr;
    std::wstring m_sName;
    std::wstring m_sText;
    std::wstring m_sToolTip;
    UINT_PTR m_pTag = 0;
    bool m_bVisible = true;
    bool m_bEnabled = true;
    bool m_bMouseEnabled = true;
    bool m_bFloat = false;
    RECT m_rcItem = {0, 0, 0, 0};
    RECT m_rcFloat = {0, 0, 0, 0};
    RECT m_rcPadding = {0, 0, 0, 0};
    RECT m_rcTextPadding = {0, 0, 0, 0};
    int m_cxFixed = 0;
    int m_cyFixed = 0;
    TRelativePosUI m_relative;
    DWORD m_dwBkColor = 0;
    DWORD m_dwBorderColor = 0;
    int m_nBorderSize = 0;
    std::wstring m_sBkImage;
    DWORD m_dwTextColor = 0xFF000000;
    DWORD m_dwDisabledTextColor = 0xFFA0A0A0;
    int m_iFont = -1;
    UINT m_uTextAlign = UI_ALIGN_LEFT | UI_VALIGN_CENTER;
    bool m_bMultiLine = false;
    bool m_bEndEllipsis = false;
    LPCWSTR m_cursor = IDC_ARROW;
    DWORD m_dwAccRole = 0;
    std::wstring m_sAccName;
    std::wstring m_sAccValue;
};

// The control as T (a class with a kKind), or null when it is none or not of T's kind.
template <class T>
T* ControlCast(CControlUI* control) {
    return control && control->IsKind(T::kKind) ? static_cast<T*>(control) : nullptr;
}
template <class T>
const T* ControlCast(const CControlUI* control) {
    return control && control->IsKind(T::kKind) ? static_cast<const T*>(control) : nullptr;
}
