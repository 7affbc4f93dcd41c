#pragma once
#include "ContainerUI.h"

// Stacks its non-floating children top to bottom: fixed heights first, the rest of the
// height shared evenly among children without one.
class CVerticalLayoutUI : public CContainerUI {
public:
    LPCWSTR GetClass() const override;

protected:
    void LayoutChildren(const RECT& inner) override;
};
