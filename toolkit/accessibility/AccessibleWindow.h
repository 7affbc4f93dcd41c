#pragma once
#include <windows.h>
#include <oleacc.h>

#include "AccessibleHost.h"

class CControlUI;

// The window's client area as screen readers see it (MSAA, which UI Automation clients read
// too): the window itself, with the controls of its tree as simple children numbered from 1
// in tree order, except that each page of a tab layout is a child object of its own, a group
// named by its heading that holds the page's controls. The same class answers for a page, with
// that page as its scope. The window resolves the id of every control (the paint manager's
// numbering), so the events it raises name any control. Answers from the paint manager's live
// state; once the window has gone the object and its pages stay valid for the readers that
// still hold them and say they are disconnected.
// Readers call it through the system's frames: every method checks its arguments, and what its
// body throws ends there as its result (E_OUTOFMEMORY for a failed allocation, else E_FAIL).
class CAccessibleWindow : public IAccessible {
public:
    explicit CAccessibleWindow(CAccessibleHost* pManager);
    // The object of one page of the window's object `window`.
    CAccessibleWindow(CAccessibleWindow* window, CControlUI* page);
    void Disconnect() { m_pManager = nullptr; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    ULONG STDMETHODCALLTYPE Release() noexcept override;
    // IDispatch: readers use the IAccessible methods directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) noexcept override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) noexcept override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) noexcept override;
    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** ppdispParent) noexcept override;
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* pcountChildren) noexcept override;
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT varChild, IDispatch** ppdispChild) noexcept override;
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT varChild, BSTR* pszName) noexcept override;
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT varChild, BSTR* pszValue) noexcept override;
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT varChild, BSTR* pszDescription) noexcept override;
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT varChild, VARIANT* pvarRole) noexcept override;
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT varChild, VARIANT* pvarState) noexcept override;
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT varChild, BSTR* pszHelp) noexcept override;
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* pszHelpFile, VARIANT varChild,
                                               long* pidTopic) noexcept override;
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT varChild,
                                                      BSTR* pszKeyboardShortcut) noexcept override;
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* pvarChild) noexcept override;
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* pvarChildren) noexcept override;
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT varChild,
                                                   BSTR* pszDefaultAction) noexcept override;
    HRESULT STDMETHODCALLTYPE accSelect(long flagsSelect, VARIANT varChild) noexcept override;
    HRESULT STDMETHODCALLTYPE accLocation(long* pxLeft, long* pyTop, long* pcxWidth, long* pcyHeight,
                                          VARIANT varChild) noexcept override;
    HRESULT STDMETHODCALLTYPE accNavigate(long navDir, VARIANT varStart,
                                          VARIANT* pvarEndUpAt) noexcept override;
    HRESULT STDMETHODCALLTYPE accHitTest(long xLeft, long yTop, VARIANT* pvarChild) noexcept override;
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT varChild) noexcept override;
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT varChild, BSTR szName) noexcept override;
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT varChild, BSTR szValue) noexcept override;

private:
    virtual ~CAccessibleWindow();
    // Resolves a child variant: S_OK with the control (the page for a page's object itself,
    // null for the window's), E_INVALIDARG for an unknown child, RPC_E_DISCONNECTED once the
    // window or the page is gone.
    HRESULT Resolve(const VARIANT& varChild, CControlUI*& control) const;
    // A method about one child: the frame every method runs in (arguments checked, answers
    // cleared, exceptions ended in its result), then body(control) once Resolve has found it.
    template <class Body, class... Answer>
    HRESULT AboutChild(const char* method, const VARIANT& child, Body&& body, Answer*... answers) const noexcept;
    HRESULT Connected() const;  // S_OK, or RPC_E_DISCONNECTED as above
    HWND Window() const;
    bool HasFocus() const;    // the keyboard focus is in the window
    LONG ChildCount() const;  // the object's own children, without those of its pages

    LONG m_cRef = 1;
    // Used once Connected() has seen that the window's object is still connected.
    CAccessibleHost* m_pManager;
    CAccessibleWindow* m_pWindow = this;  // a page's object holds a reference to the window's
    CControlUI* m_pScope = nullptr;       // the page, or null for the window
};

// The reader's state bits of a control as the toolkit sees it.
DWORD AccessibleStateOf(const CControlUI* control, bool focused);
// Pages are the controls with the grouping role (a tab layout gives it to each of its pages); a
// control belongs to the nearest page around it (null: to the window).
bool IsAccessiblePage(const CControlUI* control);
CControlUI* AccessiblePageOf(const CControlUI* control);
