#include "NativeFields.h"

#include "toolkit/controls/ControlUI.h"
#include <algorithm>

void CNativeFields::Add(CControlUI* pControl) {
    if (!Contains(pControl)) m_fields.push_back(pControl);
}

void CNativeFields::Remove(const CControlUI* pControl) {
    m_fields.erase(std::remove(m_fields.begin(), m_fields.end(), pControl), m_fields.end());
}

bool CNativeFields::Contains(const CControlUI* pControl) const {
    return std::find(m_fields.begin(), m_fields.end(), pControl) != m_fields.end();
}

CControlUI* CNativeFields::Find(HWND hWnd) const {
    for (CControlUI* field : m_fields)
        if (field->GetNativeWindow() == hWnd) return field;
    return nullptr;
}

void CNativeFields::MakeWindows() const {
    // Over a copy: the list may change while a window is made.
    for (CControlUI* field : std::vector<CControlUI*>(m_fields)) field->CreateNativeWindow();
}

void CNativeFields::PlaceWindows() const {
    for (CControlUI* field : m_fields) field->SyncNativeWindow();
}

bool CNativeFields::Route(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) const {
    CControlUI* field = Find(reinterpret_cast<HWND>(lParam));
    return field && field->OnNativeMessage(uMsg, wParam, lParam, lRes);
}
