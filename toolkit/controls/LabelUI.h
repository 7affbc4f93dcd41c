#pragma once
#include "ControlUI.h"

// A line of text (or several with "multiline") in the control's font, colour and alignment.
class CLabelUI : public CControlUI {
public:
    CLabelUI();
    static constexpr ControlKind kKind = ControlKind::Label;
    LPCWSTR GetClass() const override;
    bool IsKind(ControlKind kind) const override;

protected:
    DWORD GetDefaultAccessibleRole() const override;
};
