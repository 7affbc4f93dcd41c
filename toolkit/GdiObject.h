#pragma once
#include <windows.h>

// Owner of one GDI object (bitmap, font, brush, region, pen).
template <class T>
class CGdiObject {
public:
    CGdiObject() = default;
    explicit CGdiObject(T h) : m_h(h) {}
    ~CGdiObject() { Reset(); }
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    CGdiObject(CGdiObject&& o) noexcept : m_h(o.Release()) {}
    CGdiObject& operator=(CGdiObject&& o) noexcept {
        if (this != &o) Reset(o.Release());
        return *this;
    }
    void Reset(T h = nullptr) {
        if (m_h) ::DeleteObject(m_h);
        m_h = h;
    }
    T Release() {
        T h = m_h;
        m_h = nullptr;
        return h;
    }
    T Get() const { return m_h; }
    explicit operator bool() const { return m_h != nullptr; }

private:
    T m_h = nullptr;
};

// A memory device context, deleted with its owner.
class CMemoryDC {
public:
    explicit CMemoryDC(HDC compatible) : m_hDC(::CreateCompatibleDC(compatible)) {}
    ~CMemoryDC() { if (m_hDC) ::DeleteDC(m_hDC); }
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;
    HDC Get() const { return m_hDC; }

private:
    HDC m_hDC;
};

// Selects an object into a DC for the lifetime of the guard.
class CSelectObject {
public:
    CSelectObject(HDC hDC, HGDIOBJ obj) : m_hDC(hDC), m_old(obj ? ::SelectObject(hDC, obj) : nullptr) {}
    ~CSelectObject() { if (m_old) ::SelectObject(m_hDC, m_old); }
    CSelectObject(const CSelectObject&) = delete;
    CSelectObject& operator=(const CSelectObject&) = delete;

private:
    HDC m_hDC;
    HGDIOBJ m_old;
};
