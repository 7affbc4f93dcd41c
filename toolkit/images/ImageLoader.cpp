/*
 * Turns encoded bytes or raw pixels into DIB-backed images. DecodeImage tries the built-in PNG
 * decoder first and passes whatever that declines to the imaging component. Each route allocates
 * through MakeDibImage, fills the pixels in place and finishes with FindAlpha, which must come
 * after the pixels are written.
 */
#include "ImageLoader.h"
#include "PaintBuffer.h"
#include "support/Handles.h"
#include "PngDecoder.h"
#include "toolkit/base/SystemLibrary.h"
#include <objbase.h>
#include <wincodec.h>
#include <cstring>

namespace {

// Defined here rather than taken from an import library of the imaging component.
const CLSID kClsidImagingFactory = {
    0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
const IID kIidImagingFactory = {0xec5ec8a9, 0xc395, 0x4314, {0x9c, 0x77, 0x54, 0xd7, 0xa9, 0x35, 0xff, 0x70}};
const GUID kFormat32bppPBGRA = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x10}};

typedef HRESULT(WINAPI* CreateFactoryFn)(UINT, IWICImagingFactory**);

bool CreateFactory(CComPtr<IWICImagingFactory>& factory) {
    // The factory entry point of the system library needs no COM registration lookup and
    // works whether or not the calling thread initialised COM.
    if (auto create = GetSystemProc<CreateFactoryFn>(L"windowscodecs.dll", "WICCreateImagingFactory_Proxy")) {
        if (SUCCEEDED(create(WINCODEC_SDK_VERSION, factory.Put())) && factory) return true;
    }
    // The fallback does depend on COM being initialised on the calling thread.
    return SUCCEEDED(::CoCreateInstance(kClsidImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                        kIidImagingFactory, factory.PutVoid())) &&
           factory;
}

// A top-down 32-bit DIB section of the size, its pixels in `bits`.
std::unique_ptr<TImageInfo> MakeDibImage(int width, int height, BYTE*& bits) {
    if (width <= 0 || height <= 0) return nullptr;
    void* pixels = nullptr;
    auto image = std::make_unique<TImageInfo>();
    // The image owns the bitmap from here on, so the early return below releases it.
    image->bitmap.Reset(CreateTopDownDib(nullptr, width, height, &pixels));
    if (!image->bitmap || !pixels) return nullptr;
    bits = static_cast<BYTE*>(pixels);
    image->width = width;
    image->height = height;
    return image;
}

// Sets hasAlpha at the first pixel that is not fully opaque, so an image with an alpha channel of
// all 0xFF still counts as opaque. An opaque image is scanned to its end.
void FindAlpha(TImageInfo& image) {
    const BYTE* p = ImagePixels(image);
    if (!p) return;
    const size_t count = static_cast<size_t>(image.width) * image.height;
    for (size_t i = 0; i < count && !image.hasAlpha; ++i)
        if (p[i * 4 + 3] != 0xFF) image.hasAlpha = true;
}

}  // namespace

std::unique_ptr<TImageInfo> DecodeImage(const std::vector<unsigned char>& data) {
    // The upper bound keeps the size within the 32-bit length the imaging component's stream
    // takes.
    if (data.empty() || data.size() > 0x7FFFFFFF) return nullptr;
    // Loading and starting the imaging component costs more than decoding every image of a
    // page: the plain PNGs that skins are made of are decoded here directly.
    std::unique_ptr<TImageInfo> image;
    // The decoder calls back once it knows the size, and then writes its rows straight into the
    // bitmap, with no copy in between. A null return makes it give up.
    const bool plain = DecodePlainPng(data.data(), data.size(), [&](uint32_t width, uint32_t height) -> uint8_t* {
        BYTE* bits = nullptr;
        image = MakeDibImage(static_cast<int>(width), static_cast<int>(height), bits);
        return image ? bits : nullptr;
    });
    // A failure can come after some rows were written. That partly filled image is not returned;
    // the codec starts again from the original data.
    if (plain) {
        FindAlpha(*image);
        return image;
    }
    return DecodeImageWithCodec(data);
}

std::unique_ptr<TImageInfo> DecodeImageWithCodec(const std::vector<unsigned char>& data) {
    if (data.empty() || data.size() > 0x7FFFFFFF) return nullptr;
    CComPtr<IWICImagingFactory> factory;
    if (!CreateFactory(factory)) return nullptr;
    // The stream reads from the caller's buffer without copying it, so `data` has to outlive the
    // decoding below. The cast is there because the interface takes a non-const pointer, though
    // the stream is only read.
    CComPtr<IWICStream> stream;
    if (FAILED(factory->CreateStream(stream.Put())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(data.data()), static_cast<DWORD>(data.size()))))
        return nullptr;
    CComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                decoder.Put())))
        return nullptr;
    CComPtr<IWICBitmapFrameDecode> frame;
    // Only the first frame is used, so an animated or multi-page file gives its first picture.
    if (FAILED(decoder->GetFrame(0, frame.Put()))) return nullptr;
    CComPtr<IWICFormatConverter> converter;
    // Converts whatever format the frame has to premultiplied BGRA, the layout the rest of the
    // toolkit's image code expects.
    if (FAILED(factory->CreateFormatConverter(converter.Put())) ||
        FAILED(converter->Initialize(frame.Get(), kFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return nullptr;
    UINT width = 0, height = 0;
    // The limit also keeps the byte count below in range: 16384 x 16384 x 4 is 1,073,741,824,
    // which fits a UINT.
    if (FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0 || width > 16384 ||
        height > 16384)
        return nullptr;

    BYTE* bits = nullptr;
    auto image = MakeDibImage(static_cast<int>(width), static_cast<int>(height), bits);
    if (!image) return nullptr;
    const UINT stride = width * 4;
    if (FAILED(converter->CopyPixels(nullptr, stride, stride * height, bits))) return nullptr;
    FindAlpha(*image);
    return image;
}

std::unique_ptr<TImageInfo> ImageFromPixels(const unsigned char* bgra, int width, int height) {
    if (!bgra) return nullptr;
    BYTE* bits = nullptr;
    auto image = MakeDibImage(width, height, bits);
    if (!image) return nullptr;
    // One copy is enough because 32-bit DIB rows have no padding and the bitmap is top-down, like
    // the source.
    std::memcpy(bits, bgra, static_cast<size_t>(width) * height * 4);
    FindAlpha(*image);
    return image;
}

const unsigned char* ImagePixels(const TImageInfo& image) {
    DIBSECTION dib = {};
    // GetObject fills a whole DIBSECTION only for a DIB section; for another kind of bitmap it
    // returns a smaller size, and the result is null. The returned pointer belongs to the bitmap
    // and must not be used after the image is gone.
    if (!image.bitmap || ::GetObjectW(image.bitmap.Get(), sizeof dib, &dib) != sizeof dib) return nullptr;
    return static_cast<const unsigned char*>(dib.dsBm.bmBits);
}
