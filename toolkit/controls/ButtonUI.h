#pragma once
#include "LabelUI.h"

// A press and a release inside the control give one "click". Images per state.
class CButtonUI : public CLabelUI {
public:
    CButtonUI();
    static constexpr ControlKind kKind = ControlKind::Button;
    LPCWSTR GetClass() const override;
    bool IsKind(ControlKind kind) const override;
    bool IsFocusable() const override { return true; }

    const std::wstring& GetNormalImage() const { return m_sNormalImage; }
    void SetNormalImage(const std::wstring& image) {
        m_sNormalImage = image;
        Invalidate();
    }
    void SetHotImage(const std::wstring& image) {
        m_sHotImage = image;
        Invalidate();
    }
    void SetPushedImage(const std::wstring& image) {
        m_sPushedImage = image;
        Invalidate();
    }
    void SetDisabledImage(const std::wstring& image) {
        m_sDisabledImage = image;
        Invalidate();
    }
    bool IsHot() const { return m_bHot; }
    bool IsPushed() const { return m_bPushed; }

    void DoEvent(TEventUI& event) override;
    void PaintStatusImage(HDC hDC) override;
    void PaintText(HDC hDC) override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void ForEachImage(FunctionRef<void(const wchar_t* attribute, const std::wstring& value)> fn) const override;

protected:
    // The image for the current state, falling back to the normal image.
    virtual const std::wstring& CurrentImage() const;
    // The colour of the text, frame and icon with high contrast on.
    virtual DWORD HighContrastInk() const;

    std::wstring m_sNormalImage, m_sHotImage, m_sPushedImage, m_sDisabledImage;
    DWORD m_dwHotTextColor = 0;
    DWORD m_dwPushedTextColor = 0;
    bool m_bHot = false;
    bool m_bPushed = false;
    DWORD GetDefaultAccessibleRole() const override;

private:
    struct StateImages;
};
