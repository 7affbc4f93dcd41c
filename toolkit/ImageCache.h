#pragma once
#include <map>
#include <memory>
#include <string>
#include "ImageInfo.h"

// Images of the resource archive by member path, decoded once per window. A path that
// cannot be read is remembered as missing so it is not read again on every paint.
class CImageCache {
public:
    const TImageInfo* Get(const std::wstring& path);
    void Clear() { m_images.clear(); }

private:
    std::map<std::wstring, std::unique_ptr<TImageInfo>> m_images;
};
