#pragma once
#include "LabelUI.h"

// Text that wraps over several lines, top-aligned by default.
class CTextUI : public CLabelUI {
public:
    CTextUI();
    LPCWSTR GetClass() const override;
};
