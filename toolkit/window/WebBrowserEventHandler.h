#pragma once
#include <windows.h>
#include <oaidl.h>

// Events of an embedded browser control. Every operation does nothing by default, so a
// window can derive from it without holding a browser.
class CWebBrowserEventHandler {
public:
    CWebBrowserEventHandler() = default;
    virtual ~CWebBrowserEventHandler() = default;

    virtual void BeforeNavigate2(IDispatch*, VARIANT*&, VARIANT*&, VARIANT*&, VARIANT*&, VARIANT*&,
                                 VARIANT_BOOL*&) {}
    virtual void NavigateError(IDispatch*, VARIANT*&, VARIANT*&, VARIANT*&, VARIANT_BOOL*&) {}
    virtual void NavigateComplete2(IDispatch*, VARIANT*&) {}
    virtual void ProgressChange(LONG, LONG) {}
    virtual void NewWindow3(IDispatch**&, VARIANT_BOOL*&, DWORD, BSTR, BSTR) {}
    virtual void CommandStateChange(long, VARIANT_BOOL) {}
    virtual void TitleChange(BSTR) {}
    virtual void DocumentComplete(IDispatch*, VARIANT*&) {}
};
