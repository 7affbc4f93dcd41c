#pragma once
#include <memory>
#include <vector>
#include "ImageInfo.h"

// Decodes a PNG (or any format the system's imaging component reads) held in memory into
// premultiplied BGRA. Null when the data cannot be decoded.
// Plain PNGs are decoded without the imaging component, with the same result.
std::unique_ptr<TImageInfo> DecodeImage(const std::vector<unsigned char>& data);

// The same through the system's imaging component alone.
std::unique_ptr<TImageInfo> DecodeImageWithCodec(const std::vector<unsigned char>& data);
