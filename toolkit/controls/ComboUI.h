#pragma once
#include "ButtonUI.h"
#include <vector>

// A drop-down choice: shows the selected item's text; a click opens the list of items.
// Sends "itemselect" (wParam new index, lParam old index) when the choice changes.
class CComboUI : public CButtonUI {
public:
    static constexpr ControlKind kKind = ControlKind::Combo;
    LPCWSTR GetClass() const override;
    bool IsKind(ControlKind kind) const override;

    void AddItem(const std::wstring& text);
    void RemoveAll();
    int GetCount() const { return static_cast<int>(m_items.size()); }
    std::wstring GetItemText(int index) const;
    int GetCurSel() const { return m_iCurSel; }
    bool SelectItem(int index);

    std::wstring GetText() const override;
    bool Activate() override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;

private:
    std::vector<std::wstring> m_items;
    int m_iCurSel = -1;

protected:
    DWORD GetDefaultAccessibleRole() const override;
};
