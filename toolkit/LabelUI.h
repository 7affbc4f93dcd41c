#pragma once
#include "ControlUI.h"

// A line of text (or several with "multiline") in the control's font, colour and alignment.
class CLabelUI : public CControlUI {
public:
    CLabelUI();
    LPCWSTR GetClass() const override;

protected:
    DWORD GetDefaultAccessibleRole() const override;
};
