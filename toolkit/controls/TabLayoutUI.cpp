/*
 * Shows one child page at a time by letting the container show only the child whose index is the
 * current selection. Adding, removing and the selectedid attribute keep that index in step with
 * the child list without notifying; only SelectItem refreshes the window, moves the focus and
 * reports the change.
 */
#include "TabLayoutUI.h"
#include "toolkit/base/AttributeParse.h"
#include <oleacc.h>

LPCWSTR CTabLayoutUI::GetClass() const { return L"TabLayout"; }

bool CTabLayoutUI::IsKind(ControlKind kind) const { return kind == kKind || CContainerUI::IsKind(kind); }

bool CTabLayoutUI::IsChildShown(int index) const {
    return index == m_iCurSel && CContainerUI::IsChildShown(index);
}

bool CTabLayoutUI::Add(CControlUI* control) {
    if (!CContainerUI::Add(control)) return false;
    // Screen readers meet each page as a group of its own.
    control->SetAccessibleRole(ROLE_SYSTEM_GROUPING);
    // With selectedid 2 read before any page exists, the selection stays -1 until the third Add
    // makes the last index 2.
    if (m_iCurSel < 0 && GetCount() - 1 == m_iInitialSel) m_iCurSel = m_iInitialSel;
    return true;
}

bool CTabLayoutUI::Remove(CControlUI* control) {
    int index = GetItemIndex(control);
    if (!CContainerUI::Remove(control)) return false;
    // Removing page 1 while page 3 is current leaves 2, the same page; removing the current page
    // falls back to page 0.
    if (index == m_iCurSel)
        m_iCurSel = GetCount() > 0 ? 0 : -1;
    else if (index < m_iCurSel)
        --m_iCurSel;
    return true;
}

bool CTabLayoutUI::SelectItem(int index) {
    if (index < 0 || index >= GetCount()) return false;
    if (index == m_iCurSel) return true;
    const int old = m_iCurSel;
    m_iCurSel = index;
    NeedUpdate();
    Invalidate();
    // The focus leaves the page that went and lands on the new page's first control.
    if (m_pManager) m_pManager->OnPageShown(GetItemAt(index));
    if (m_pManager)
        m_pManager->SendNotify(this, kNotifyTabSelect, static_cast<WPARAM>(index), static_cast<LPARAM>(old));
    return true;
}

void CTabLayoutUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
    long long n;
    if (name == L"selectedid") {
        if (ParseIntValue(value, n) && n >= 0) {
            m_iInitialSel = static_cast<int>(n);
            m_iCurSel = m_iInitialSel < GetCount() ? m_iInitialSel : -1;
        }
    } else {
        CContainerUI::SetAttribute(name, value);
    }
}
