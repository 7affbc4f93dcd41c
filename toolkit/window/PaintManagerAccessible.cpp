// What the paint manager tells screen readers: the accessible object of its window, the
// numbering of the controls, and the events that report changes.
#include "PaintManagerUI.h"

#include "toolkit/accessibility/AccessibleWindow.h"
#include "toolkit/base/SystemLibrary.h"

std::vector<CControlUI*> CPaintManagerUI::GetAccessibleControls() const {
    std::vector<CControlUI*> controls;
    if (!m_pRoot) return controls;
    CControlUI* root = m_pRoot.get();
    m_pRoot->ForEach([&controls, root](CControlUI* c) {
        if (c != root && c->GetAccessibleRole() != 0) controls.push_back(c);
    });
    return controls;
}

LONG CPaintManagerUI::GetAccessibleChildId(const CControlUI* pControl) const {
    if (!pControl) return 0;
    const std::vector<CControlUI*> controls = GetAccessibleControls();
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i] == pControl) return static_cast<LONG>(i + 1);
    return 0;
}

DWORD CPaintManagerUI::GetAccessibleWindowRole() const { return m_dwAccRole; }

const std::wstring& CPaintManagerUI::GetAccessibleWindowName() const { return m_sAccName; }

void CPaintManagerUI::SetAccessibleWindow(DWORD role, const std::wstring& name) {
    m_dwAccRole = role;
    m_sAccName = name;
    NotifyAccessibleEvent(EVENT_OBJECT_NAMECHANGE, nullptr);
}

void CPaintManagerUI::NotifyAccessibleEvent(DWORD event, const CControlUI* pControl) {
    if (!m_hWndPaint) return;
    LONG child = CHILDID_SELF;
    if (pControl) {
        child = GetAccessibleChildId(pControl);
        if (child == 0) return;  // readers do not know this control
    }
    ::NotifyWinEvent(event, m_hWndPaint, OBJID_CLIENT, child);
}

LRESULT CPaintManagerUI::AnswerGetObject(WPARAM wParam, LPARAM lParam) {
    if (static_cast<LONG>(lParam) != static_cast<LONG>(OBJID_CLIENT)) return 0;
    using FromObject = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
    static const FromObject fromObject = GetSystemProc<FromObject>(L"oleacc.dll", "LresultFromObject");
    if (!fromObject) return 0;
    if (!m_pAccessible) m_pAccessible = new CAccessibleWindow(this);
    const LRESULT result =
        fromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(m_pAccessible));
    return result > 0 ? result : 0;
}

void CPaintManagerUI::DisconnectAccessible() {
    if (!m_pAccessible) return;
    m_pAccessible->Disconnect();
    m_pAccessible->Release();
    m_pAccessible = nullptr;
}

UINT CPaintManagerUI::AccessibleActionMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"SkinToolkit.AccessibleAction");
    return message;
}

bool CPaintManagerUI::PostAccessibleAction(LONG childId) const {
    return m_hWndPaint &&
           ::PostMessageW(m_hWndPaint, AccessibleActionMessage(), static_cast<WPARAM>(childId), 0);
}

void CPaintManagerUI::OnAccessibleAction(LONG childId) {
    const std::vector<CControlUI*> controls = GetAccessibleControls();
    if (childId < 1 || static_cast<size_t>(childId) > controls.size()) return;
    CControlUI* control = controls[static_cast<size_t>(childId) - 1];
    if (control->IsFocusable() && control->IsEnabled() && control->IsVisibleInTree()) control->Activate();
}
