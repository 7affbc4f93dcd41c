#pragma once
#include <memory>
#include <vector>
#include "ImageInfo.h"

// Decodes a PNG (or any format the system's imaging component reads) held in memory into
// premultiplied BGRA. Null when the data cannot be decoded.
std::unique_ptr<TImageInfo> DecodeImage(const std::vector<unsigned char>& data);
