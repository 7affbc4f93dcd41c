#include "ScreenCapture.h"
#include <objbase.h>
#include <wincodec.h>
#include <cstdlib>

namespace {

template <class T>
struct ComRelease {
    T* p = nullptr;
    ~ComRelease() { if (p) p->Release(); }
};

const CLSID kClsidImagingFactory = {0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
const IID kIidImagingFactory = {0xec5ec8a9, 0xc395, 0x4314, {0x9c, 0x77, 0x54, 0xd7, 0xa9, 0x35, 0xff, 0x70}};
const GUID kContainerPng = {0x1b7cfaf4, 0x713f, 0x473c, {0xbb, 0xcd, 0x61, 0x37, 0x42, 0x5f, 0xae, 0xaf}};
const GUID kFormat32bppBGR = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0e}};

}  // namespace

bool CaptureScreen(const RECT& r, CScreenImage& image) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    HDC screen = ::GetDC(nullptr);
    HDC mem = ::CreateCompatibleDC(screen);
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = ::CreateDIBSection(screen, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (dib && bits) {
        HGDIOBJ old = ::SelectObject(mem, dib);
        ok = ::BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY) != FALSE;
        ::GdiFlush();
        ::SelectObject(mem, old);
        if (ok) {
            image.width = w;
            image.height = h;
            const DWORD* p = static_cast<const DWORD*>(bits);
            image.pixels.assign(p, p + static_cast<size_t>(w) * h);
        }
    }
    if (dib) ::DeleteObject(dib);
    ::DeleteDC(mem);
    ::ReleaseDC(nullptr, screen);
    return ok;
}

bool SavePng(const CScreenImage& image, const std::wstring& path) {
    ComRelease<IWICImagingFactory> factory;
    if (FAILED(::CoCreateInstance(kClsidImagingFactory, nullptr, CLSCTX_INPROC_SERVER, kIidImagingFactory,
                                  reinterpret_cast<void**>(&factory.p))))
        return false;
    ComRelease<IWICStream> stream;
    if (FAILED(factory.p->CreateStream(&stream.p)) ||
        FAILED(stream.p->InitializeFromFilename(path.c_str(), GENERIC_WRITE)))
        return false;
    ComRelease<IWICBitmapEncoder> encoder;
    if (FAILED(factory.p->CreateEncoder(kContainerPng, nullptr, &encoder.p)) ||
        FAILED(encoder.p->Initialize(stream.p, WICBitmapEncoderNoCache)))
        return false;
    ComRelease<IWICBitmapFrameEncode> frame;
    if (FAILED(encoder.p->CreateNewFrame(&frame.p, nullptr)) || FAILED(frame.p->Initialize(nullptr)) ||
        FAILED(frame.p->SetSize(image.width, image.height)))
        return false;
    WICPixelFormatGUID format = kFormat32bppBGR;
    if (FAILED(frame.p->SetPixelFormat(&format))) return false;
    const UINT stride = static_cast<UINT>(image.width) * 4;
    if (FAILED(frame.p->WritePixels(image.height, stride, stride * image.height,
                                    reinterpret_cast<BYTE*>(const_cast<DWORD*>(image.pixels.data())))))
        return false;
    return SUCCEEDED(frame.p->Commit()) && SUCCEEDED(encoder.p->Commit());
}

int ColorDistance(DWORD a, DWORD b) {
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int diff = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        if (diff > d) d = diff;
    }
    return d;
}
