/*
 * Owns one COM reference and releases it on destruction; copying is disabled so that no reference
 * is released twice.
 */
#pragma once
#include <unknwn.h>

// Owner of one COM interface pointer.
template <class T>
class CComPtrUI {
public:
    CComPtrUI() = default;
    ~CComPtrUI() { Reset(); }
    CComPtrUI(const CComPtrUI&) = delete;
    CComPtrUI& operator=(const CComPtrUI&) = delete;
    void Reset() {
        if (m_p) m_p->Release();
        m_p = nullptr;
    }
    // Releases the held pointer first, so passing the owner as an out-parameter leaks nothing.
    T** operator&() {
        Reset();
        return &m_p;
    }
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};
