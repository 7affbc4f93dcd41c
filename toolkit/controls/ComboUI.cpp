#include "ComboUI.h"
#include "toolkit/base/AttributeParse.h"
#include <oleacc.h>

LPCWSTR CComboUI::GetClass() const { return L"Combo"; }

bool CComboUI::IsKind(ControlKind kind) const { return kind == kKind || CButtonUI::IsKind(kind); }

void CComboUI::AddItem(const std::wstring& text) {
    m_items.push_back(text);
    // The first item added becomes the selection, without a notification.
    if (m_iCurSel < 0) m_iCurSel = 0;
    Invalidate();
}

void CComboUI::RemoveAll() {
    m_items.clear();
    m_iCurSel = -1;
    Invalidate();
}

std::wstring CComboUI::GetItemText(int index) const {
    if (index < 0 || index >= GetCount()) return std::wstring();
    return m_items[static_cast<size_t>(index)];
}

std::wstring CComboUI::GetText() const { return m_iCurSel >= 0 ? GetItemText(m_iCurSel) : m_sText; }

bool CComboUI::SelectItem(int index) {
    if (index < 0 || index >= GetCount()) return false;
    if (index == m_iCurSel) return true;
    const int old = m_iCurSel;
    m_iCurSel = index;
    Invalidate();
    if (m_pManager)
        m_pManager->SendNotify(this, kNotifyItemSelect, static_cast<WPARAM>(index), static_cast<LPARAM>(old));
    return true;
}

bool CComboUI::Activate() {
    if (!CButtonUI::Activate()) return false;
    // The list is tested after the click has been sent, so a receiver can still fill it in time
    // for the menu.
    if (!m_pManager || m_items.empty()) return true;
    HMENU menu = ::CreatePopupMenu();
    if (!menu) return true;
    for (size_t i = 0; i < m_items.size(); ++i) {
        // Command ids are the index plus 1, since a result of 0 means the menu was dismissed: id 3
        // selects item 2.
        UINT flags = MF_STRING | (static_cast<int>(i) == m_iCurSel ? MF_CHECKED : 0);
        ::AppendMenuW(menu, flags, i + 1, m_items[i].c_str());
    }
    POINT pt = {m_rcItem.left, m_rcItem.bottom};
    HWND hWnd = m_pManager->GetPaintWindow();
    ::ClientToScreen(hWnd, &pt);
    const int chosen = static_cast<int>(
        ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, pt.x, pt.y, 0, hWnd, nullptr));
    ::DestroyMenu(menu);
    if (chosen > 0) SelectItem(chosen - 1);
    return true;
}

void CComboUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
    long long n;
    if (name == L"items") {
        RemoveAll();
        size_t start = 0;
        for (;;) {
            // "a||b" gives three items, the middle one empty; an empty value gives one empty item.
            size_t bar = value.find(L'|', start);
            AddItem(value.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
            if (bar == std::wstring::npos) break;
            start = bar + 1;
        }
    } else if (name == L"selectedid") {
        // The index is checked against the items present now, so "items" has to be set before
        // "selectedid".
        if (ParseIntValue(value, n) && n >= 0 && n < GetCount()) m_iCurSel = static_cast<int>(n);
    } else {
        CButtonUI::SetAttribute(name, value);
    }
}

DWORD CComboUI::GetDefaultAccessibleRole() const { return ROLE_SYSTEM_COMBOBOX; }
