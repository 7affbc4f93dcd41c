// What the paint manager tells screen readers: the accessible object of its window, the
// numbering of the controls, and the events that report changes.
#include "PaintManagerUI.h"

#include "toolkit/accessibility/AccessibleWindow.h"
#include "toolkit/base/SystemLibrary.h"

std::vector<CControlUI*> CPaintManagerUI::GetAccessibleControls(CControlUI* scope, size_t* direct) const {
    std::vector<CControlUI*> controls;
    if (!m_pRoot) return controls;
    // Grouped by page, so that the ids of one object's children run from 1 without a gap:
    // readers count them out one by one (AccessibleChildren).
    size_t next = 0;
    for (CControlUI* owner = scope;;) {
        // Neither the root nor a page itself is among its members: the root is a container
        // (no role), and a page belongs to the page around it.
        (owner ? owner : m_pRoot.get())->ForEach([&](CControlUI* c) {
            if (c->GetAccessibleRole() != 0 && AccessiblePageOf(c) == owner) controls.push_back(c);
        });
        if (direct && owner == scope) *direct = controls.size();
        while (next < controls.size() && !IsAccessiblePage(controls[next])) ++next;
        if (next == controls.size()) return controls;
        owner = controls[next++];
    }
}

LONG CPaintManagerUI::GetAccessibleChildId(const CControlUI* pControl, CControlUI* scope) const {
    if (!pControl) return 0;
    const std::vector<CControlUI*> controls = GetAccessibleControls(scope);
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

namespace {
// An event about a control on a page names it as a child of the page's own object, under an
// object id of the window's own (the system's ids are 0 and below): a reader that resolves it
// then finds the page as the control's container and says the page's name with it.
const LONG kPageObjectIds = 0x100;  // + the page's id among the window's children
}  // namespace

void CPaintManagerUI::NotifyAccessibleEvent(DWORD event, const CControlUI* pControl) {
    if (!m_hWndPaint) return;
    LONG object = OBJID_CLIENT;
    LONG child = CHILDID_SELF;
    if (pControl) {
        CControlUI* page = AccessiblePageOf(pControl);
        child = GetAccessibleChildId(pControl, page);
        if (child == 0) return;  // readers do not know this control
        if (page) object = kPageObjectIds + GetAccessibleChildId(page);
    }
    ::NotifyWinEvent(event, m_hWndPaint, object, child);
}

LRESULT CPaintManagerUI::AnswerGetObject(WPARAM wParam, LPARAM lParam) {
    const LONG object = static_cast<LONG>(lParam);
    if (object != static_cast<LONG>(OBJID_CLIENT) && object <= kPageObjectIds) return 0;
    using FromObject = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
    static const FromObject fromObject = GetSystemProc<FromObject>(L"oleacc.dll", "LresultFromObject");
    if (!fromObject) return 0;
    if (!m_pAccessible) m_pAccessible = new CAccessibleWindow(this);
    IDispatch* answer = m_pAccessible;
    if (object > kPageObjectIds) {
        // The page's object as the window's object hands it out; none for another child.
        VARIANT page;
        page.vt = VT_I4;
        page.lVal = object - kPageObjectIds;
        answer = nullptr;
        if (m_pAccessible->get_accChild(page, &answer) != S_OK || !answer) return 0;
    } else {
        answer->AddRef();
    }
    // The system takes its own reference for the reader.
    const LRESULT result = fromObject(__uuidof(IAccessible), wParam, answer);
    answer->Release();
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
