#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes the plain forms of PNG in memory with zlib, without the system's imaging component:
// bit depth 8 in grey, grey with alpha, RGB and RGBA, and palette images of any depth, not
// interlaced, with a transparency chunk only in 8-bit palette images. The result is top-down
// premultiplied BGRA, byte for byte what the imaging component's PNG decoder and 32bppPBGRA
// conversion give. False for any other form, and for a file that does not decode; the caller
// then hands it to the imaging component, which reads every form or rejects the file.
bool DecodePlainPng(const unsigned char* data, size_t size, std::vector<uint8_t>& bgra, uint32_t& width,
                    uint32_t& height);
