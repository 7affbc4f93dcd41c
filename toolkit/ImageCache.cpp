/*
 * Looks images up in three maps, by path, by path and DPI, and by path, DPI and size, and fills an
 * entry on its first request. The lookups build on each other: a shrunk image is made from the DPI
 * image, which comes from the base image or one of its variants. Null results are stored as well,
 * so a failure is not tried again until the cache is cleared. The cache owns the images, and
 * callers get plain pointers that Clear makes invalid.
 */
#include "ImageCache.h"
#include "DpiScale.h"
#include "ImageResample.h"
#include "ImageLoader.h"
#include "ResourceArchive.h"

const TImageInfo* CImageCache::Get(const std::wstring& path) {
    auto it = m_images.find(path);
    if (it != m_images.end()) return it->second.get();
    std::vector<unsigned char> data;
    std::unique_ptr<TImageInfo> image;
    if (CResourceArchive::ReadFile(path, data)) image = DecodeImage(data);
    // Read before the move below, which leaves the unique_ptr null; the image keeps its address
    // inside the map.
    const TImageInfo* result = image.get();
    m_images.emplace(path, std::move(image));
    return result;
}

const TImageInfo* CImageCache::Get(const std::wstring& path, UINT dpi) {
    if (dpi == kBaseDpi) return Get(path);
    const auto key = std::make_pair(path, dpi);
    auto it = m_scaled.find(key);
    if (it != m_scaled.end()) return it->second.get();
    std::unique_ptr<TImageInfo> image = MakeScaled(path, dpi);
    const TImageInfo* result = image.get();
    m_scaled.emplace(key, std::move(image));
    return result;
}

const TImageInfo* CImageCache::GetShrunk(const std::wstring& path, UINT dpi, int width, int height) {
    const auto key = std::make_tuple(path, dpi, width, height);
    auto it = m_shrunk.find(key);
    if (it != m_shrunk.end()) return it->second.get();
    std::unique_ptr<TImageInfo> image;
    const TImageInfo* source = Get(path, dpi);
    const unsigned char* pixels = source ? ImagePixels(*source) : nullptr;
    // Only shrinking is done here: a target larger than the source in either direction, or an
    // empty one, stores null for its key.
    if (pixels && width > 0 && height > 0 && width <= source->width && height <= source->height) {
        const std::vector<uint8_t> resized = ResampleByArea(pixels, source->width, source->height, width, height);
        image = ImageFromPixels(resized.data(), width, height);
    }
    const TImageInfo* result = image.get();
    m_shrunk.emplace(key, std::move(image));
    return result;
}

std::unique_ptr<TImageInfo> CImageCache::MakeScaled(const std::wstring& path, UINT dpi) {
    // The image itself gives the size every variant is drawn into.
    const TImageInfo* base = Get(path);
    if (!base) return nullptr;
    const int width = ScaleByDpi(base->width, dpi);
    const int height = ScaleByDpi(base->height, dpi);
    for (const TImageVariant& variant : ImageVariantsFor(path, dpi)) {
        std::unique_ptr<TImageInfo> decoded;
        const TImageInfo* source = base;
        // The base is already decoded; other variants are read here, and one that fails gives way
        // to the next.
        if (variant.dpi != kBaseDpi) {
            std::vector<unsigned char> data;
            if (!CResourceArchive::ReadFile(variant.path, data)) continue;
            decoded = DecodeImage(data);
            if (!decoded) continue;
            source = decoded.get();
        }
        if (source->width == width && source->height == height) {
            // A decoded variant of the exact size is handed over as it is. The base belongs to
            // m_images, so it leaves the loop and is copied instead.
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
