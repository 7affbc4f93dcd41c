#pragma once
#include <memory>
#include <vector>
#include "ImageInfo.h"

// Decodes a PNG (or any format the system's imaging component reads) held in memory into
// premultiplied BGRA. Null when the data cannot be decoded.
// Plain PNGs are decoded without the imaging component, with the same result.
std::unique_ptr<TImageInfo> DecodeImage(const std::vector<unsigned char>& data);

// A decoded image made from premultiplied BGRA pixels (rows packed, top row first); null when
// the size is not positive or the bitmap cannot be made.
std::unique_ptr<TImageInfo> ImageFromPixels(const unsigned char* bgra, int width, int height);
// The pixels of a decoded image in the same layout, or null.
const unsigned char* ImagePixels(const TImageInfo& image);
// The same through the system's imaging component alone.
std::unique_ptr<TImageInfo> DecodeImageWithCodec(const std::vector<unsigned char>& data);
