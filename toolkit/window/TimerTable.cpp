/*
 * Keeps a flat list that links a control and its id to a window timer id; window ids go on
 * counting up after a removal, so a late tick of a removed timer finds nothing in Lookup.
 */
#include "TimerTable.h"

UINT_PTR CTimerTable::Add(CControlUI* control, UINT id) {
    // A known pair keeps its id: on a new table, one pair, a second and the first again get
    // 0x7F000000, 0x7F000001 and 0x7F000000.
    if (UINT_PTR existing = Find(control, id)) return existing;
    m_entries.push_back({control, id, m_next});
    return m_next++;
}

UINT_PTR CTimerTable::Find(CControlUI* control, UINT id) const {
    for (const Entry& e : m_entries)
        if (e.control == control && e.id == id) return e.windowId;
    return 0;
}

bool CTimerTable::Lookup(UINT_PTR windowId, CControlUI*& control, UINT& id) const {
    for (const Entry& e : m_entries)
        if (e.windowId == windowId) {
            control = e.control;
            id = e.id;
            return true;
        }
    return false;
}

void CTimerTable::Remove(UINT_PTR windowId) {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->windowId == windowId) {
            m_entries.erase(it);
            return;
        }
}

std::vector<UINT_PTR> CTimerTable::IdsOf(const CControlUI* control) const {
    std::vector<UINT_PTR> ids;
    for (const Entry& e : m_entries)
        if (!control || e.control == control) ids.push_back(e.windowId);
    return ids;
}
