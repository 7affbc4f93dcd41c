#pragma once
#include <windows.h>
#include <oleacc.h>

#include "AccessibleHost.h"

class CControlUI;

// The window's client area as screen readers see it (MSAA, which UI Automation clients read
// too): the window itself, with the controls of its tree as simple children numbered from 1
// in tree order. Answers from the paint manager's live state; once the window has gone the
// object stays valid for the readers that still hold it and says it is disconnected.
// Readers call it through the system's frames: every method checks its arguments, and what its
// body throws ends there as its result (E_OUTOFMEMORY for a failed allocation, else E_FAIL).
class CAccessibleWindow : public IAccessible {
public:
    explicit CAccessibleWindow(IAccessibleHost* pManager);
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
    virtual ~CAccessibleWindow() = default;
    // Resolves a child variant: S_OK with the control (null for the window itself),
    // E_INVALIDARG for an unknown child, RPC_E_DISCONNECTED once the window is gone.
    HRESULT Resolve(const VARIANT& varChild, CControlUI*& control) const;
    HWND Window() const;

    LONG m_cRef = 1;
    IAccessibleHost* m_pManager;
};

// The reader's state bits of a control as the toolkit sees it.
DWORD AccessibleStateOf(const CControlUI* control, bool focused);
