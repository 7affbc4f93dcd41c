#pragma once
#include <windows.h>
#include <vector>

class CControlUI;

// Maps per-control timers (control, id) onto timers of the window, whose ids the table
// hands out itself so that they never clash with the window's own small ids.
class CTimerTable {
public:
    // The window timer id for (control, id); a new one when the pair is new.
    UINT_PTR Add(CControlUI* control, UINT id);
    // The window timer id of the pair, or 0.
    UINT_PTR Find(CControlUI* control, UINT id) const;
    // The pair of a window timer id; false when unknown.
    bool Lookup(UINT_PTR windowId, CControlUI*& control, UINT& id) const;
    void Remove(UINT_PTR windowId);
    // Window timer ids of every timer of the control (all of them for null).
    std::vector<UINT_PTR> IdsOf(const CControlUI* control) const;

private:
    struct Entry {
        CControlUI* control;
        UINT id;
        UINT_PTR windowId;
    };
    std::vector<Entry> m_entries;
    UINT_PTR m_next = 0x7F000000;
};
