#pragma once
#include <windows.h>
#include "toolkit/base/GdiObject.h"

// A decoded image: a 32-bit top-down DIB section in premultiplied BGRA.
struct TImageInfo {
    CGdiObject<HBITMAP> bitmap;
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
};
