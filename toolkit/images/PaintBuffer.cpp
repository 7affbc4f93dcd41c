/*
 * Keeps one memory DC with its bitmap between paints and rebuilds both when a larger area is asked
 * for.
 */
#include "PaintBuffer.h"

CPaintBuffer::~CPaintBuffer() { Release(); }

void CPaintBuffer::Release() {
    // The bitmap goes back out of the DC before either is deleted.
    if (m_dc) ::SelectObject(m_dc.Get(), m_oldBitmap);
    m_dc.Close();
    m_oldBitmap = nullptr;
    m_bitmap.Reset();
    m_cx = m_cy = 0;
}

HBITMAP CreateTopDownDib(HDC dc, int cx, int cy, void** bits) {
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = cx;
    // A negative height makes the DIB top-down, with the first row at the start of the memory.
    bmi.bmiHeader.biHeight = -cy;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    return ::CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, bits, nullptr, 0);
}

HDC CPaintBuffer::Prepare(HDC screen, int cx, int cy) {
    if (cx <= 0 || cy <= 0) return nullptr;
    // An 800 x 600 buffer also serves 640 x 480, but 900 x 500 replaces it with one of exactly
    // that size.
    if (m_dc && cx <= m_cx && cy <= m_cy) return m_dc.Get();
    Release();
    void* bits = nullptr;
    m_bitmap.Reset(CreateTopDownDib(screen, cx, cy, &bits));
    if (!m_bitmap) return nullptr;
    m_dc.Reset(::CreateCompatibleDC(screen));
    if (!m_dc) {
        m_bitmap.Reset();
        return nullptr;
    }
    // The DC's original bitmap is kept so that Release can put it back.
    m_oldBitmap = ::SelectObject(m_dc.Get(), m_bitmap.Get());
    m_cx = cx;
    m_cy = cy;
    return m_dc.Get();
}
