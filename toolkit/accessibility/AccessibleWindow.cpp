#include "AccessibleWindow.h"
#include "toolkit/controls/ControlUI.h"
#include "toolkit/base/SystemLibrary.h"
#include "support/LogFile.h"
#include <new>
#include <string>
#include <vector>

namespace {
// oleaut32 and oleacc come from the system folder at run time, like the toolkit's other
// libraries, so the program's import table stays the same.
BSTR AllocText(const std::wstring& text) {
    using Alloc = BSTR(WINAPI*)(const OLECHAR*, UINT);
    // Looked up once per process. A failed lookup is kept too: every later call then gives null,
    // which ReturnText reports as E_OUTOFMEMORY.
    static const Alloc alloc = GetSystemProc<Alloc>(L"oleaut32.dll", "SysAllocStringLen");
    // Passing the length keeps embedded nulls. The string becomes the caller's to free.
    return alloc ? alloc(text.c_str(), static_cast<UINT>(text.size())) : nullptr;
}

// `out` is checked and cleared by the caller.
HRESULT ReturnText(const std::wstring& text, BSTR* out) {
    // In MSAA, S_FALSE with a null string says that there is nothing to tell; it is not an error.
    if (text.empty()) return S_FALSE;
    *out = AllocText(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Ids, roles and state bits all travel as VT_I4, so the methods answering with any of them share
// this.
void SetChildVariant(VARIANT* v, LONG id) {
    v->vt = VT_I4;
    v->lVal = id;
}

const HRESULT kDisconnected = RPC_E_DISCONNECTED;

// What a method's body threw, as the reader is told it: nothing may unwind into the reader's
// call, which arrives through the system's frames. Logged here, once, as the window procedures
// log theirs. Called only from a handler.
HRESULT CaughtResult(const char* method) noexcept {
    HRESULT hr = E_FAIL;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (...) {
    }
    g_LogFile.WriteLog("AccessibleWindow", __LINE__, L"exception in %S, 0x%08lX", method,
                       static_cast<unsigned long>(hr));
    return hr;
}

// What a method answers in, cleared before its body runs so that no failure leaves it stale.
void ClearAnswer(VARIANT* v) { v->vt = VT_EMPTY; }
template <class T>
void ClearAnswer(T* p) {
    *p = T();
}

// The frame of every method of the object: E_INVALIDARG when a place for an answer is missing,
// then the answers cleared, then body; whatever body throws ends here as the method's result.
template <class Body, class... Answer>
HRESULT Guarded(const char* method, Body&& body, Answer*... answers) noexcept {
    if (((answers == nullptr) || ...)) return E_INVALIDARG;
    (ClearAnswer(answers), ...);
    try {
        return body();
    } catch (...) {
        return CaughtResult(method);
    }
}
}  // namespace

DWORD AccessibleStateOf(const CControlUI* control, bool focused) {
    DWORD state = 0;
    if (!control->IsVisibleInTree()) state |= STATE_SYSTEM_INVISIBLE;
    if (!control->IsEnabled()) state |= STATE_SYSTEM_UNAVAILABLE;
    // A focusable but disabled control gets the unavailable bit and neither the focusable nor the
    // read-only one.
    if (control->IsFocusable() && control->IsEnabled()) state |= STATE_SYSTEM_FOCUSABLE;
    if (focused) state |= STATE_SYSTEM_FOCUSED;
    // Selection is reported as checked whatever the control's role.
    if (control->IsSelected()) state |= STATE_SYSTEM_CHECKED;
    const DWORD role = control->GetAccessibleRole();
    // Read-only is inferred from taking no focus. Progress bars and groupings take none either but
    // are left out.
    if (!control->IsFocusable() && role != ROLE_SYSTEM_PROGRESSBAR && role != ROLE_SYSTEM_GROUPING)
        state |= STATE_SYSTEM_READONLY;
    return state;
}

bool IsAccessiblePage(const CControlUI* control) {
    return control->GetAccessibleRole() == ROLE_SYSTEM_GROUPING;
}

// The search starts at the parent, so a page asked about itself gives the page around it, or null
// when there is none.
CControlUI* AccessiblePageOf(const CControlUI* control) {
    for (CControlUI* p = control->GetParent(); p; p = p->GetParent())
        if (IsAccessiblePage(p)) return p;
    return nullptr;
}

CAccessibleWindow::CAccessibleWindow(CAccessibleHost* pManager) : m_pManager(pManager) {}

CAccessibleWindow::CAccessibleWindow(CAccessibleWindow* window, CControlUI* page)
    : m_pManager(window->m_pManager), m_pWindow(window), m_pScope(page) {
    // Keeps the window's object alive as long as this page object, because Connected reads that
    // object's m_pManager even after the window has gone.
    window->AddRef();
}

CAccessibleWindow::~CAccessibleWindow() {
    // The window's object has itself in m_pWindow and holds no reference for that; releasing it
    // here would enter Release again during destruction.
    if (m_pWindow != this) m_pWindow->Release();
}

// Each method runs in Guarded, or AboutChild for one about a child: its arguments are checked
// and its answers cleared before anything that can throw, and what it throws becomes its
// result (CaughtResult).

template <class Body, class... Answer>
HRESULT CAccessibleWindow::AboutChild(const char* method, const VARIANT& child, Body&& body,
                                      Answer*... answers) const noexcept {
    return Guarded(
        method,
        [&]() -> HRESULT {
            CControlUI* control = nullptr;
            const HRESULT hr = Resolve(child, control);
            return FAILED(hr) ? hr : body(control);
        },
        answers...);
}

HRESULT CAccessibleWindow::QueryInterface(REFIID riid, void** ppv) noexcept {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The three interfaces form a single inheritance line, so one pointer serves them all and a
    // reader comparing IUnknown pointers sees one identity.
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IDispatch) || riid == __uuidof(IAccessible)) {
        *ppv = static_cast<IAccessible*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG CAccessibleWindow::AddRef() noexcept { return static_cast<ULONG>(::InterlockedIncrement(&m_cRef)); }

ULONG CAccessibleWindow::Release() noexcept {
    // The result of the decrement is used from here on. Reading m_cRef again could touch an object
    // that another thread's release has already deleted.
    const LONG left = ::InterlockedDecrement(&m_cRef);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT CAccessibleWindow::GetTypeInfoCount(UINT* pctinfo) noexcept {
    return Guarded("GetTypeInfoCount", []() -> HRESULT { return S_OK; }, pctinfo);
}
HRESULT CAccessibleWindow::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) noexcept {
    return Guarded("GetTypeInfo", []() -> HRESULT { return E_NOTIMPL; }, ppTInfo);
}
HRESULT CAccessibleWindow::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept {
    return E_NOTIMPL;
}
HRESULT CAccessibleWindow::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                  UINT*) noexcept {
    return E_NOTIMPL;
}

// Counts direct children only. The host's list goes on with the controls of nested pages: with 5
// direct children and 3 more on a page, this gives 5 while Resolve accepts ids 1 to 8.
LONG CAccessibleWindow::ChildCount() const {
    size_t direct = 0;
    m_pManager->GetAccessibleControls(m_pScope, &direct);
    return static_cast<LONG>(direct);
}

bool CAccessibleWindow::HasFocus() const {
    const HWND focus = ::GetFocus();
    // A native child window holding the focus counts as this window having it. GetFocus sees only
    // the calling thread's windows, so the answer is meaningful on the window's own thread.
    return focus && (focus == Window() || ::IsChild(Window(), focus));
}

HWND CAccessibleWindow::Window() const { return m_pManager ? m_pManager->GetPaintWindow() : nullptr; }

HRESULT CAccessibleWindow::Connected() const {
    // Asks the window object's manager and not the copy held here, since Disconnect clears only
    // the object it is called on. This test must come first: Window() goes through the copy, which
    // may point to a manager that is gone.
    if (!m_pWindow->m_pManager || !::IsWindow(Window())) return kDisconnected;
    // A page replaced with the whole layout is gone; its pointer is only compared.
    if (m_pScope && m_pManager->GetAccessibleChildId(m_pScope) == 0) return kDisconnected;
    return S_OK;
}

HRESULT CAccessibleWindow::Resolve(const VARIANT& varChild, CControlUI*& control) const {
    control = nullptr;
    if (FAILED(Connected())) return kDisconnected;
    if (varChild.vt != VT_I4) return E_INVALIDARG;
    control = m_pScope;
    // For id 0 the answer is the object itself: the page in a page's object, null in the window's.
    if (varChild.lVal == CHILDID_SELF) return S_OK;
    // The window's object knows every control by its id, a page's object its own children.
    const std::vector<CControlUI*> all = m_pManager->GetAccessibleControls(m_pScope);
    // Ids are places in the list counted from 1: with 8 controls, id 8 is index 7 and id 9 is
    // refused. The list is fetched on each call, so an id kept across a layout change may name
    // another control.
    if (varChild.lVal < 1 || static_cast<size_t>(varChild.lVal) > all.size()) return E_INVALIDARG;
    control = all[static_cast<size_t>(varChild.lVal) - 1];
    return S_OK;
}

HRESULT CAccessibleWindow::get_accParent(IDispatch** ppdispParent) noexcept {
    return Guarded(
        "get_accParent",
        [&]() -> HRESULT {
            if (FAILED(Connected())) return kDisconnected;
            if (m_pScope) {
                m_pWindow->AddRef();
                *ppdispParent = m_pWindow;
                return S_OK;
            }
            using FromWindow = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
            static const FromWindow fromWindow =
                GetSystemProc<FromWindow>(L"oleacc.dll", "AccessibleObjectFromWindow");
            if (!fromWindow) return S_FALSE;
            // The system's object of the window frame holds the client area.
            return fromWindow(Window(), static_cast<DWORD>(OBJID_WINDOW), __uuidof(IDispatch),
                              reinterpret_cast<void**>(ppdispParent));
        },
        ppdispParent);
}

HRESULT CAccessibleWindow::get_accChildCount(long* pcountChildren) noexcept {
    return Guarded(
        "get_accChildCount",
        [&]() -> HRESULT {
            if (FAILED(Connected())) return kDisconnected;
            *pcountChildren = ChildCount();
            return S_OK;
        },
        pcountChildren);
}

HRESULT CAccessibleWindow::get_accChild(VARIANT varChild, IDispatch** ppdispChild) noexcept {
    return AboutChild(
        "get_accChild", varChild,
        [&](CControlUI* control) -> HRESULT {
            if (varChild.lVal == CHILDID_SELF) {
                AddRef();
                *ppdispChild = this;
                return S_OK;
            }
            if (IsAccessiblePage(control)) {
                *ppdispChild = new CAccessibleWindow(m_pWindow, control);
                return S_OK;
            }
            return S_FALSE;  // a simple element: the reader asks this object about it by its id
        },
        ppdispChild);
}

HRESULT CAccessibleWindow::get_accName(VARIANT varChild, BSTR* pszName) noexcept {
    return AboutChild(
        "get_accName", varChild,
        [&](CControlUI* control) -> HRESULT {
            if (control && IsAccessiblePage(control)) {
                // A page is named by its heading: the first text on it.
                for (CControlUI* c : m_pManager->GetAccessibleControls(control)) {
                    if (c->GetAccessibleRole() == ROLE_SYSTEM_STATICTEXT) {
                        control = c;
                        break;
                    }
                }
            }
            if (control) return ReturnText(control->GetAccessibleName(), pszName);
            const std::wstring& name = m_pManager->GetAccessibleWindowName();
            if (!name.empty()) return ReturnText(name, pszName);
            wchar_t title[512];
            return ReturnText(std::wstring(title, static_cast<size_t>(::GetWindowTextW(Window(), title, 512))),
                              pszName);
        },
        pszName);
}

HRESULT CAccessibleWindow::get_accValue(VARIANT varChild, BSTR* pszValue) noexcept {
    return AboutChild(
        "get_accValue", varChild,
        [&](CControlUI* control) -> HRESULT {
            return ReturnText(control ? control->GetAccessibleValue() : std::wstring(), pszValue);
        },
        pszValue);
}

HRESULT CAccessibleWindow::get_accDescription(VARIANT varChild, BSTR* pszDescription) noexcept {
    return AboutChild(
        "get_accDescription", varChild,
        [&](CControlUI* control) -> HRESULT {
            // A tooltip that says more than the name (浏览: 选择安装位置) is the description.
            if (!control || control->GetToolTip() == control->GetAccessibleName()) return S_FALSE;
            return ReturnText(control->GetToolTip(), pszDescription);
        },
        pszDescription);
}

HRESULT CAccessibleWindow::get_accRole(VARIANT varChild, VARIANT* pvarRole) noexcept {
    return AboutChild(
        "get_accRole", varChild,
        [&](CControlUI* control) -> HRESULT {
            DWORD role = control ? control->GetAccessibleRole() : m_pManager->GetAccessibleWindowRole();
            if (!control && role == 0) role = ROLE_SYSTEM_CLIENT;
            SetChildVariant(pvarRole, static_cast<LONG>(role));
            return S_OK;
        },
        pvarRole);
}

HRESULT CAccessibleWindow::get_accState(VARIANT varChild, VARIANT* pvarState) noexcept {
    return AboutChild(
        "get_accState", varChild,
        [&](CControlUI* control) -> HRESULT {
            DWORD state = 0;
            if (control) {
                state = AccessibleStateOf(control, m_pManager->GetFocus() == control);
            } else {
                state = STATE_SYSTEM_FOCUSABLE;
                if (!::IsWindowVisible(Window())) state |= STATE_SYSTEM_INVISIBLE;
                if (!::IsWindowEnabled(Window())) state |= STATE_SYSTEM_UNAVAILABLE;
                if (HasFocus() && !m_pManager->GetFocus()) state |= STATE_SYSTEM_FOCUSED;
            }
            SetChildVariant(pvarState, static_cast<LONG>(state));
            return S_OK;
        },
        pvarState);
}

HRESULT CAccessibleWindow::get_accHelp(VARIANT, BSTR* pszHelp) noexcept {
    return Guarded("get_accHelp", []() -> HRESULT { return S_FALSE; }, pszHelp);
}

HRESULT CAccessibleWindow::get_accHelpTopic(BSTR* pszHelpFile, VARIANT, long* pidTopic) noexcept {
    return Guarded("get_accHelpTopic", []() -> HRESULT { return S_FALSE; }, pszHelpFile, pidTopic);
}

HRESULT CAccessibleWindow::get_accKeyboardShortcut(VARIANT, BSTR* pszKeyboardShortcut) noexcept {
    return Guarded("get_accKeyboardShortcut", []() -> HRESULT { return S_FALSE; }, pszKeyboardShortcut);
}

HRESULT CAccessibleWindow::get_accFocus(VARIANT* pvarChild) noexcept {
    return Guarded(
        "get_accFocus",
        [&]() -> HRESULT {
            if (FAILED(Connected())) return kDisconnected;
            if (!HasFocus()) return S_FALSE;
            const LONG id = m_pManager->GetAccessibleChildId(m_pManager->GetFocus(), m_pScope);
            if (id == 0 && m_pScope) return S_FALSE;  // the focus is not on this page
            SetChildVariant(pvarChild, id > 0 ? id : CHILDID_SELF);
            return S_OK;
        },
        pvarChild);
}

HRESULT CAccessibleWindow::get_accSelection(VARIANT* pvarChildren) noexcept {
    return Guarded(
        "get_accSelection", [&]() -> HRESULT { return FAILED(Connected()) ? kDisconnected : S_FALSE; },
        pvarChildren);
}

HRESULT CAccessibleWindow::get_accDefaultAction(VARIANT varChild, BSTR* pszDefaultAction) noexcept {
    return AboutChild(
        "get_accDefaultAction", varChild,
        [&](CControlUI* control) -> HRESULT {
            std::wstring action;
            if (control && control->IsFocusable()) {
                const DWORD role = control->GetAccessibleRole();
                if (role == ROLE_SYSTEM_PUSHBUTTON)
                    action = L"按下";
                else if (role == ROLE_SYSTEM_CHECKBUTTON || role == ROLE_SYSTEM_RADIOBUTTON)
                    action = control->IsSelected() ? L"取消选中" : L"选中";
            }
            return ReturnText(action, pszDefaultAction);
        },
        pszDefaultAction);
}

HRESULT CAccessibleWindow::accSelect(long flagsSelect, VARIANT varChild) noexcept {
    return AboutChild("accSelect", varChild, [&](CControlUI* control) -> HRESULT {
        if (flagsSelect != SELFLAG_TAKEFOCUS || !control) return E_INVALIDARG;
        if (!control->IsFocusable() || !control->IsEnabled() || !control->IsVisibleInTree()) return S_FALSE;
        m_pManager->SetFocus(control);
        return S_OK;
    });
}

HRESULT CAccessibleWindow::accLocation(long* pxLeft, long* pyTop, long* pcxWidth, long* pcyHeight,
                                       VARIANT varChild) noexcept {
    return AboutChild(
        "accLocation", varChild,
        [&](CControlUI* control) -> HRESULT {
            RECT rc = {};
            if (control)
                rc = control->GetPos();
            else
                ::GetClientRect(Window(), &rc);
            POINT tl = {rc.left, rc.top};
            ::ClientToScreen(Window(), &tl);
            *pxLeft = tl.x;
            *pyTop = tl.y;
            *pcxWidth = rc.right - rc.left;
            *pcyHeight = rc.bottom - rc.top;
            return S_OK;
        },
        pxLeft, pyTop, pcxWidth, pcyHeight);
}

HRESULT CAccessibleWindow::accNavigate(long navDir, VARIANT varStart, VARIANT* pvarEndUpAt) noexcept {
    return AboutChild(
        "accNavigate", varStart,
        [&](CControlUI*) -> HRESULT {  // the start only has to be a child that exists
            const LONG count = ChildCount();
            LONG target = 0;
            if (varStart.lVal == CHILDID_SELF) {
                if (navDir == NAVDIR_FIRSTCHILD)
                    target = 1;
                else if (navDir == NAVDIR_LASTCHILD)
                    target = count;
            } else {
                const LONG id = varStart.lVal;
                if (navDir == NAVDIR_NEXT)
                    target = id + 1;
                else if (navDir == NAVDIR_PREVIOUS)
                    target = id - 1;
            }
            if (target < 1 || target > count) return S_FALSE;
            SetChildVariant(pvarEndUpAt, target);
            return S_OK;
        },
        pvarEndUpAt);
}

HRESULT CAccessibleWindow::accHitTest(long xLeft, long yTop, VARIANT* pvarChild) noexcept {
    return Guarded(
        "accHitTest",
        [&]() -> HRESULT {
            if (FAILED(Connected())) return kDisconnected;
            POINT pt = {xLeft, yTop};
            ::ScreenToClient(Window(), &pt);
            RECT client = {};
            ::GetClientRect(Window(), &client);
            if (!::PtInRect(&client, pt)) return S_FALSE;
            // The hit control itself, or the nearest of its ancestors that readers know.
            LONG id = 0;
            for (CControlUI* c = m_pManager->FindControl(pt); c && id == 0; c = c->GetParent())
                id = m_pManager->GetAccessibleChildId(c, m_pScope);
            SetChildVariant(pvarChild, id > 0 ? id : CHILDID_SELF);
            return S_OK;
        },
        pvarChild);
}

HRESULT CAccessibleWindow::accDoDefaultAction(VARIANT varChild) noexcept {
    return AboutChild("accDoDefaultAction", varChild, [&](CControlUI* control) -> HRESULT {
        if (!control || !control->IsFocusable() || control->GetAccessibleRole() == ROLE_SYSTEM_TEXT)
            return DISP_E_MEMBERNOTFOUND;
        // Pressed after the reader's call has returned: a press may open a modal box.
        return m_pManager->PostAccessibleAction(m_pManager->GetAccessibleChildId(control)) ? S_OK : E_FAIL;
    });
}

// Readers cannot change names or values through this object.
HRESULT CAccessibleWindow::put_accName(VARIANT, BSTR) noexcept { return E_NOTIMPL; }
HRESULT CAccessibleWindow::put_accValue(VARIANT, BSTR) noexcept { return E_NOTIMPL; }
