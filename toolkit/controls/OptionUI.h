#pragma once
#include "ButtonUI.h"

// A check box, or a radio button when it has a group: a click toggles it (or selects it in
// its group) and sends "selectchanged" before "click".
class COptionUI : public CButtonUI {
public:
    static constexpr ControlKind kKind = ControlKind::Option;
    LPCWSTR GetClass() const override;
    bool IsKind(ControlKind kind) const override;

    bool IsSelected() const override { return m_bSelected; }
    void Selected(bool bSelected);
    const std::wstring& GetGroup() const { return m_sGroup; }
    void SetGroup(const std::wstring& group) { m_sGroup = group; }
    void SetSelectedImage(const std::wstring& image) {
        m_sSelectedImage = image;
        Invalidate();
    }
    void SetSelectedHotImage(const std::wstring& image) {
        m_sSelectedHotImage = image;
        Invalidate();
    }

    bool Activate() override;
    // Space toggles; Enter is not an option's key (it belongs to the window's buttons).
    void DoEvent(TEventUI& event) override;
    DWORD GetDefaultAccessibleRole() const override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void ForEachImage(FunctionRef<void(const wchar_t* attribute, const std::wstring& value)> fn) const override;

protected:
    const std::wstring& CurrentImage() const override;
    DWORD HighContrastInk() const override;
    void PaintStatusImage(HDC hDC) override;

    bool m_bSelected = false;
    std::wstring m_sGroup;
    std::wstring m_sSelectedImage, m_sSelectedHotImage;
};
