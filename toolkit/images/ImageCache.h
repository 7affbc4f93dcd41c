#pragma once
#include <memory>
#include <string>
#include <tuple>
#include <vector>
#include <windows.h>
#include "toolkit/base/FunctionRef.h"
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
    void Clear() { m_images.clear(); }

private:
    // Which of the three an entry is, so that no size given to GetShrunk can meet another's key.
    enum class Form { Decoded, Scaled, Shrunk };
    // Form, DPI (0 for Decoded), width and height (0 unless Shrunk), member path. A window
    // holds a few dozen entries, searched in order: a tree's code costs the program more than
    // the search costs a paint.
    using Key = std::tuple<Form, UINT, int, int, std::wstring>;
    struct TEntry {
        Key key;
        std::unique_ptr<TImageInfo> image;  // null: the member is missing or unreadable
    };

    // The entry for key, made by `make` the first time (a null result is kept as missing).
    const TImageInfo* Lookup(Key key, FunctionRef<std::unique_ptr<TImageInfo>()> make);
    std::unique_ptr<TImageInfo> MakeScaled(const std::wstring& path, UINT dpi);
    std::unique_ptr<TImageInfo> MakeShrunk(const std::wstring& path, UINT dpi, int width, int height);
    std::vector<TEntry> m_images;
};
