/*
 * Takes pictures of windows by three routes and helps compare and store them. GDI can copy the
 * screen or have a window draw its client area into a bitmap, while the X server route has a host
 * program write a file that is read back and parsed. Each route yields rows from the top down with
 * pixels as 0xRRGGBB, so the same colour checks serve them all. CaptureXServerUntil repeats the X
 * server route until a predicate accepts the picture or time runs out.
 */
#include "ScreenCapture.h"

#include "MessagePump.h"
#include "TestFiles.h"
#include "WindowDriver.h"
#include "toolkit/images/PaintBuffer.h"
#include <objbase.h>
#include <wincodec.h>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <string>

namespace {

template <class T>
struct ComRelease {
    // Filled by passing &p as an out parameter, so it must still be null then. An early return in
    // SavePng releases whatever had been made, newest first.
    T* p = nullptr;
    ~ComRelease() {
        if (p) p->Release();
    }
};

const CLSID kClsidImagingFactory = {
    0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
const IID kIidImagingFactory = {0xec5ec8a9, 0xc395, 0x4314, {0x9c, 0x77, 0x54, 0xd7, 0xa9, 0x35, 0xff, 0x70}};
const GUID kContainerPng = {0x1b7cfaf4, 0x713f, 0x473c, {0xbb, 0xcd, 0x61, 0x37, 0x42, 0x5f, 0xae, 0xaf}};
const GUID kFormat32bppBGR = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0e}};

}  // namespace

namespace {

// Draws w x h pixels into a 32-bit top-down bitmap through `draw` and keeps them in `image`.
bool CaptureDrawn(int w, int h, CScreenImage& image, const std::function<bool(HDC)>& draw) {
    if (w <= 0 || h <= 0) return false;
    HDC mem = ::CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP dib = CreateTopDownDib(mem, w, h, &bits);
    bool ok = false;
    if (dib && bits) {
        HGDIOBJ old = ::SelectObject(mem, dib);
        // GDI may batch its work, so the flush has to come before the bits are read directly.
        ok = draw(mem);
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
    return ok;
}

}  // namespace

bool CaptureScreen(const RECT& r, CScreenImage& image) {
    HDC screen = ::GetDC(nullptr);
    const bool ok = CaptureDrawn(r.right - r.left, r.bottom - r.top, image, [&](HDC mem) {
        return ::BitBlt(mem, 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY) != FALSE;
    });
    ::ReleaseDC(nullptr, screen);
    return ok;
}

bool CaptureClientPrint(HWND hWnd, CScreenImage& image) {
    RECT rc = {};
    ::GetClientRect(hWnd, &rc);
    // A client rectangle starts at 0,0, so right and bottom are its size; if the call failed they
    // are still 0 and CaptureDrawn refuses.
    return CaptureDrawn(rc.right, rc.bottom, image, [&](HDC mem) {
        ::SendMessageW(hWnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem), PRF_CLIENT);
        return true;
    });
}

bool SavePng(const CScreenImage& image, const std::wstring& path) {
    // COM must already be initialised on this thread, or creating the factory fails.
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
    // A pixel 0x00RRGGBB lies in memory as B, G, R, 0, the byte order this format names.
    WICPixelFormatGUID format = kFormat32bppBGR;
    if (FAILED(frame.p->SetPixelFormat(&format))) return false;
    const UINT stride = static_cast<UINT>(image.width) * 4;
    if (FAILED(frame.p->WritePixels(image.height, stride, stride * image.height,
                                    reinterpret_cast<BYTE*>(const_cast<DWORD*>(image.pixels.data())))))
        return false;
    return SUCCEEDED(frame.p->Commit()) && SUCCEEDED(encoder.p->Commit());
}

// The largest difference in one channel, from 0 to 255, not the sum; the top byte is ignored. For
// 0x2B3A55 and 0xFFFFFF the channels differ by 212, 197 and 170, which gives 212.
int ColorDistance(DWORD a, DWORD b) {
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int diff = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        if (diff > d) d = diff;
    }
    return d;
}

namespace {

// A binary PPM (P6, maxval 255) as convert writes it.
bool ReadPpm(const std::vector<unsigned char>& bytes, CScreenImage& image) {
    size_t pos = 0;
    // Gives the next header word, past white space and # comments, and stops on the white space
    // after it. At the end of the input it is empty, which atoi turns into 0 and the size check
    // rejects.
    auto token = [&]() -> std::string {
        while (pos < bytes.size()) {
            if (bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
            } else if (bytes[pos] == ' ' || bytes[pos] == '\n' || bytes[pos] == '\r' || bytes[pos] == '\t') {
                ++pos;
            } else {
                break;
            }
        }
        std::string t;
        while (pos < bytes.size() && !std::isspace(bytes[pos])) t += static_cast<char>(bytes[pos++]);
        return t;
    };
    if (token() != "P6") return false;
    const int w = std::atoi(token().c_str());
    const int h = std::atoi(token().c_str());
    if (token() != "255" || w <= 0 || h <= 0) return false;
    // Just one is skipped, because a first sample of 10 or 32 would look like white space too.
    ++pos;  // the single white space before the samples
    const size_t count = static_cast<size_t>(w) * h;
    if (bytes.size() < pos + count * 3) return false;
    image.width = w;
    image.height = h;
    image.pixels.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = &bytes[pos + i * 3];
        image.pixels[i] = (static_cast<DWORD>(p[0]) << 16) | (static_cast<DWORD>(p[1]) << 8) | p[2];
    }
    return true;
}

}  // namespace

bool CaptureXServer(const RECT& r, CScreenImage& image, const std::string& unixDir, const std::string& name) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0 || unixDir.empty() || name.empty()) return false;
    const std::string file = unixDir + "/" + name + ".ppm";
    // Wine maps Z: to the host's root, so both sides name one file. An old picture is deleted
    // first, or the wait below could take it for the new one.
    const std::wstring winFile = L"Z:" + std::wstring(file.begin(), file.end());
    ::DeleteFileW(winFile.c_str());
    // Written under another name and renamed when whole, so a half-written picture is never read.
    char crop[96];
    // A 600 x 400 rectangle at 100,100 becomes 600x400+100+100. In the script, +repage drops that
    // offset and -depth 8 gives the maxval 255 that ReadPpm insists on.
    std::snprintf(crop, sizeof crop, "%dx%d+%ld+%ld", w, h, static_cast<long>(r.left),
                  static_cast<long>(r.top));
    // Not xwd: it puts together windows that have a colormap of their own (Wine's do) by
    // itself, and shows a window lying wholly inside another one as a black area, although
    // the server's picture of the root window has it right.
    const std::string script = "/bin/mkdir -p '" + unixDir + "' && /usr/bin/import -silent -window root -crop " +
                               crop + " +repage -depth 8 ppm:'" + file + ".part' && /bin/mv '" + file +
                               ".part' '" + file + "'";
    if (!RunHostShell(script)) return false;
    // The process Wine reports may end before the host program has: wait for the picture.
    // It is renamed into place whole, so the first bytes read are all of it.
    std::vector<unsigned char> bytes;
    if (!WaitUntil([&] { return FileExists(winFile) && ReadFileBytes(winFile, bytes) && !bytes.empty(); }, 20000,
                   50))
        return false;
    // A rectangle reaching past the screen is cropped to a smaller picture and fails here, with
    // `image` already overwritten.
    return ReadPpm(bytes, image) && image.width == w && image.height == h;
}

bool CaptureXServerUntil(const RECT& r, CScreenImage& image, const std::string& unixDir,
                         const std::string& name, const std::function<bool(const CScreenImage&)>& matches,
                         DWORD timeoutMs) {
    // The time is checked between rounds, so there is at least one try, and a slow one can overrun
    // the limit. After a false return `image` still holds the last picture read, if any, which
    // callers may inspect.
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    do {
        PumpFor(50);
        if (CaptureXServer(r, image, unixDir, name) && matches(image)) return true;
    } while (::GetTickCount64() < end);
    return false;
}
