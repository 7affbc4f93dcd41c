/*
 * Serves images in three forms from one list: decoded, scaled for a DPI, and shrunk to a size.
 * Each form is built from the one before it, so a single GetShrunk call can add three entries.
 * Lookup runs the maker on a miss and stores its result, null included. The cache owns the images,
 * and returned pointers are good until Clear or the cache's end.
 */
#include "ImageCache.h"
#include "toolkit/base/DpiScale.h"
#include "ImageResample.h"
#include "ImageLoader.h"
#include "toolkit/base/ResourceArchive.h"

const TImageInfo* CImageCache::Lookup(Key key, FunctionRef<std::unique_ptr<TImageInfo>()> make) {
    for (const TEntry& entry : m_images)
        if (entry.key == key) return entry.image.get();
    // `make` may add entries itself (a scaled image needs the decoded one), so none is held.
    std::unique_ptr<TImageInfo> image = make();
    // The raw pointer stays valid when the vector grows, because growth moves the owning pointers
    // and not the images.
    const TImageInfo* result = image.get();
    m_images.push_back({std::move(key), std::move(image)});
    return result;
}

const TImageInfo* CImageCache::Get(const std::wstring& path) {
    return Lookup(Key(Form::Decoded, 0, 0, 0, path), [&]() -> std::unique_ptr<TImageInfo> {
        std::vector<unsigned char> data;
        if (!CResourceArchive::ReadFile(path, data)) return nullptr;
        return DecodeImage(data);
    });
}

const TImageInfo* CImageCache::Get(const std::wstring& path, UINT dpi) {
    // Avoids a second entry holding the same pixels under the Scaled form.
    if (dpi == kBaseDpi) return Get(path);
    return Lookup(Key(Form::Scaled, dpi, 0, 0, path), [&] { return MakeScaled(path, dpi); });
}

const TImageInfo* CImageCache::GetShrunk(const std::wstring& path, UINT dpi, int width, int height) {
    return Lookup(Key(Form::Shrunk, dpi, width, height, path), [&] { return MakeShrunk(path, dpi, width, height); });
}

std::unique_ptr<TImageInfo> CImageCache::MakeShrunk(const std::wstring& path, UINT dpi, int width, int height) {
    const TImageInfo* source = Get(path, dpi);
    const unsigned char* pixels = source ? ImagePixels(*source) : nullptr;
    // Enlarging is refused in either direction, and the null is remembered for that size like any
    // other result.
    if (!pixels || width <= 0 || height <= 0 || width > source->width || height > source->height) return nullptr;
    const std::vector<uint8_t> resized = ResampleByArea(pixels, source->width, source->height, width, height);
    return ImageFromPixels(resized.data(), width, height);
}

std::unique_ptr<TImageInfo> CImageCache::MakeScaled(const std::wstring& path, UINT dpi) {
    // The image itself gives the size every variant is drawn into.
    const TImageInfo* base = Get(path);
    if (!base) return nullptr;
    // A base 16 pixels wide gives 24 at 144 DPI, whatever size the chosen variant's file has.
    const int width = ScaleByDpi(base->width, dpi);
    const int height = ScaleByDpi(base->height, dpi);
    for (const TImageVariant& variant : ImageVariantsFor(path, dpi)) {
        std::unique_ptr<TImageInfo> decoded;
        const TImageInfo* source = base;
        // The base-DPI variant is already decoded as `base`; other variants are read here, and one
        // that cannot be read or decoded gives way to the next.
        if (variant.dpi != kBaseDpi) {
            std::vector<unsigned char> data;
            if (!CResourceArchive::ReadFile(variant.path, data)) continue;
            decoded = DecodeImage(data);
            if (!decoded) continue;
            source = decoded.get();
        }
        // An exact fit needs no resampling. A freshly decoded variant is handed over, but the base
        // belongs to its own cache entry, so it is copied after the loop.
        if (source->width == width && source->height == height) {
            if (decoded) return decoded;
            break;
        }
        const unsigned char* pixels = ImagePixels(*source);
        if (!pixels) return nullptr;
        const std::vector<uint8_t> resized = ResampleByArea(pixels, source->width, source->height, width, height);
        return ImageFromPixels(resized.data(), width, height);
    }
    // A scale that leaves the size as it is (a tiny image): a copy of the image itself.
    return ImageFromPixels(ImagePixels(*base), width, height);
}
