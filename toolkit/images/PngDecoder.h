#pragma once
#include <cstddef>
#include <cstdint>
#include "toolkit/base/FunctionRef.h"
#include <vector>

// Decodes the plain forms of PNG in memory with zlib, without the system's imaging component:
// bit depth 8 in grey, grey with alpha, RGB and RGBA, and palette images of any depth, not
// interlaced, with a transparency chunk only in 8-bit palette images. The result is top-down
// premultiplied BGRA, byte for byte what the imaging component's PNG decoder and 32bppPBGRA
// conversion give. False for any other form, and for a file that does not decode; the caller
// then hands it to the imaging component, which reads every form or rejects the file.
bool DecodePlainPng(const unsigned char* data, size_t size, std::vector<uint8_t>& bgra, uint32_t& width,
                    uint32_t& height);

// The same into memory that `target` gives for the image's size (width * height * 4 bytes, or
// null to give up), once the file has shown to be of a plain form. On a false result after
// that the memory holds a partial image.
typedef FunctionRef<uint8_t*(uint32_t width, uint32_t height)> PngTarget;
bool DecodePlainPng(const unsigned char* data, size_t size, PngTarget target);
