// A strict reader of PNG files' structure: every chunk's CRC, the header, and the image data,
// which must inflate to exactly the size that the header announces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PngInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;  // 6 = RGBA
    bool interlaced = false;
    std::vector<unsigned char> rows;  // inflated image data (filter byte + row), non-interlaced only
};

// Empty text when the bytes are a valid PNG; otherwise what is wrong.
std::string CheckPng(const std::vector<unsigned char>& bytes, PngInfo& info);

// The alpha values of an 8-bit RGBA image's pixels after undoing the row filters.
std::vector<unsigned char> PngAlphaValues(const PngInfo& info);
