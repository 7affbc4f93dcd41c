#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "toolkit/controls/ControlHost.h"

// What the window's accessible object reads of the window that answers for it.
class CAccessibleHost : public CControlHost {
public:
    // The controls and pages that readers are told about, and one's id (0: none): those of
    // `scope` (the window when null) first, `direct` of them, then those of each page among
    // them, and so on; child id = index + 1.
    virtual std::vector<CControlUI*> GetAccessibleControls(CControlUI* scope = nullptr,
                                                           size_t* direct = nullptr) const = 0;
    virtual LONG GetAccessibleChildId(const CControlUI* pControl, CControlUI* scope = nullptr) const = 0;
    // The window's own role and name (0 and empty: a client area named by the window title).
    virtual DWORD GetAccessibleWindowRole() const = 0;
    virtual const std::wstring& GetAccessibleWindowName() const = 0;
    // Topmost visible control at a client point that takes hits, or null.
    virtual CControlUI* FindControl(POINT pt) const = 0;
    // A reader's "press" of a child, carried out later from the window's own message.
    virtual bool PostAccessibleAction(LONG childId) const = 0;

protected:
    ~CAccessibleHost() = default;
};
