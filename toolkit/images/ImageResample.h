#pragma once
#include <cstdint>
#include <vector>

// Resizes premultiplied 32-bit pixels (4 bytes each, rows packed) by area averaging: each
// target pixel is the mean of the source area it covers, weighted by the covered share of
// every source pixel. Shrinking keeps thin lines and edges smooth where nearest-pixel
// stretching drops or doubles them. Empty when a size is not positive or the input is short.
std::vector<uint8_t> ResampleByArea(const uint8_t* src, int srcWidth, int srcHeight, int dstWidth,
                                    int dstHeight);
