#pragma once
#include "ContainerUI.h"

// Pages: each child is one page and only the selected one is shown.
class CTabLayoutUI : public CContainerUI {
public:
    static constexpr ControlKind kKind = ControlKind::TabLayout;
    LPCWSTR GetClass() const override;
    bool IsKind(ControlKind kind) const override;

    int GetCurSel() const { return m_iCurSel; }
    // Shows page `index` and sends "tabselect" (wParam new page, lParam old page) when the
    // page changes. False for an index out of range.
    bool SelectItem(int index);
    bool Add(CControlUI* control) override;
    bool Remove(CControlUI* control) override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;

protected:
    bool IsChildShown(int index) const override;
    int m_iCurSel = -1;
    int m_iInitialSel = 0;
};
