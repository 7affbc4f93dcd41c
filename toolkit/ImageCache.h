#pragma once
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <windows.h>
#include "ImageInfo.h"

// Images of the resource archive by member path, decoded once per window. A path that
// cannot be read is remembered as missing so it is not read again on every paint.
class CImageCache {
public:
    const TImageInfo* Get(const std::wstring& path);
    // The image sized for `dpi` (its own size scaled by ScaleByDpi): the nearest variant at or
    // above the scale, shrunk by area averaging when its size differs; made once per path and
    // DPI. At 96 the same as Get.
    const TImageInfo* Get(const std::wstring& path, UINT dpi);
    // The image for `dpi` shrunk to width x height by area averaging, for a destination smaller
    // than the image: stretching would drop whole rows and columns. Made once per size.
    const TImageInfo* GetShrunk(const std::wstring& path, UINT dpi, int width, int height);
    void Clear() {
        m_images.clear();
        m_scaled.clear();
        m_shrunk.clear();
    }

private:
    std::unique_ptr<TImageInfo> MakeScaled(const std::wstring& path, UINT dpi);
    std::map<std::wstring, std::unique_ptr<TImageInfo>> m_images;
    std::map<std::pair<std::wstring, UINT>, std::unique_ptr<TImageInfo>> m_scaled;
    std::map<std::tuple<std::wstring, UINT, int, int>, std::unique_ptr<TImageInfo>> m_shrunk;
};
