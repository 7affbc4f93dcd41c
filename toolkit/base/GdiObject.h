#pragma once
#include <windows.h>

// CGdiObject<T> and CMemoryDcHandle own GDI objects and memory DCs; CWindowDC borrows a window's.
#include "support/Handles.h"

// Selects an object into a DC for the lifetime of the guard.
class CSelectObject {
public:
    CSelectObject(HDC hDC, HGDIOBJ obj) : m_hDC(hDC), m_old(obj ? ::SelectObject(hDC, obj) : nullptr) {}
    ~CSelectObject() {
        if (m_old) ::SelectObject(m_hDC, m_old);
    }
    CSelectObject(const CSelectObject&) = delete;
    CSelectObject& operator=(const CSelectObject&) = delete;

private:
    HDC m_hDC;
    HGDIOBJ m_old;
};
