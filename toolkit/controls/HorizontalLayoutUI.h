#pragma once
#include "ContainerUI.h"

// Lines its non-floating children up left to right: fixed widths first, the rest of the
// width shared evenly among children without one.
class CHorizontalLayoutUI : public CContainerUI {
public:
    LPCWSTR GetClass() const override;

protected:
    void LayoutChildren(const RECT& inner) override;
};
