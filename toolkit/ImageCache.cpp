#include "ImageCache.h"
#include "ImageLoader.h"
#include "ResourceArchive.h"

const TImageInfo* CImageCache::Get(const std::wstring& path) {
    auto it = m_images.find(path);
    if (it != m_images.end()) return it->second.get();
    std::vector<unsigned char> data;
    std::unique_ptr<TImageInfo> image;
    if (CResourceArchive::ReadFile(path, data)) image = DecodeImage(data);
    const TImageInfo* result = image.get();
    m_images.emplace(path, std::move(image));
    return result;
}
