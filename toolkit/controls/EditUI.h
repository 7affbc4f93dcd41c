#pragma once
#include "toolkit/base/GdiObject.h"
#include "LabelUI.h"

// A text field backed by a native EDIT child window, so typing, pasting, selection and
// input methods are the system's. Sends "textchanged" whenever the text changes, also when
// it is set by the program. The tooltip is shown over the native field too.
// The native field is made after the window's first picture (or when the user reaches the
// field first); until then the control draws what the field will show, pixel for pixel.
class CEditUI : public CLabelUI {
public:
    CEditUI();
    ~CEditUI() override;
    static constexpr ControlKind kKind = ControlKind::Edit;
    LPCWSTR GetClass() const override;
    bool IsKind(ControlKind kind) const override;
    // A reader reads the field's text as its value.
    std::wstring GetAccessibleValue() const override { return GetText(); }
    bool IsFocusable() const override { return true; }

    std::wstring GetText() const override;
    void SetText(const std::wstring& text) override;
    void SetToolTip(const std::wstring& text) override;
    void SetVisible(bool bVisible = true) override;
    void SetEnabled(bool bEnabled = true) override;
    void SetMaxChar(int count);
    void SetReadOnly(bool b);
    void SetPasswordMode(bool b);
    HWND GetNativeWindow() const override { return m_hEdit; }

    void SetPos(const RECT& rc) override;
    void SetManager(CControlHost* pManager, CControlUI* pParent) override;
    void DoEvent(TEventUI& event) override;
    void PaintText(HDC hDC) override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;

    void CreateNativeWindow() override;
    void SyncNativeWindow() override;
    bool OnNativeMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) override;

private:
    // Where the native field stands and how it shows its text; the stand-in drawn before
    // the field exists takes the same.
    struct FieldPlace {
        RECT rc = {0, 0, 0, 0};
        HFONT font = nullptr;
        int lineHeight = 0;
        int leftMargin = 0;
        int rightMargin = 0;
    };
    FieldPlace PlaceField(HDC hDC) const;
    void OnNativeCommand(WORD code);  // EN_CHANGE, EN_SETFOCUS
    HBRUSH OnCtlColor(HDC hDC);
    void DestroyNativeWindow();

    HWND m_hEdit = nullptr;
    CGdiObject<HBRUSH> m_brush;  // deleted after the native field that painted with it
    COLORREF m_brushColor = 0;
    int m_nMaxChar = 255;
    bool m_bReadOnly = false;
    bool m_bPassword = false;
    DWORD m_dwEditBkColor = 0xFFFFFFFF;

protected:
    DWORD GetDefaultAccessibleRole() const override;
};
