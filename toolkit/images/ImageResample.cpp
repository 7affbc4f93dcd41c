/*
 * Resizes in two passes, across and then down, which gives the same mean as weighing whole
 * rectangles but with far fewer multiplications. AreaTaps works out the weights for each axis
 * once, and both passes reuse them for every row or column.
 */
#include "ImageResample.h"

namespace {

// One source cell and the share it contributes to a target cell.
struct TTap {
    int index;
    double weight;
};

// For each of `dst` target cells along one axis: the source cells it covers and their shares
// (summing to 1).
std::vector<std::vector<TTap>> AreaTaps(int src, int dst) {
    std::vector<std::vector<TTap>> taps(static_cast<size_t>(dst));
    // Source cells per target cell. From 3 cells to 2 it is 1.5: target 0 takes cell 0 with weight
    // 2/3 and cell 1 with 1/3, and target 1 takes cell 1 with 1/3 and cell 2 with 2/3.
    const double ratio = static_cast<double>(src) / dst;
    for (int i = 0; i < dst; ++i) {
        const double from = i * ratio;
        const double to = (i + 1) * ratio;
        for (int s = static_cast<int>(from); s < src && s < to; ++s) {
            // The source cell is clipped to the target's span, so a cell on a boundary is split
            // between its neighbours.
            const double lo = s < from ? from : s;
            const double hi = s + 1 > to ? to : s + 1;
            if (hi > lo) taps[static_cast<size_t>(i)].push_back({s, (hi - lo) / ratio});
        }
    }
    return taps;
}

}  // namespace

std::vector<uint8_t> ResampleByArea(const uint8_t* src, int srcWidth, int srcHeight, int dstWidth,
                                    int dstHeight) {
    if (!src || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return {};
    const auto across = AreaTaps(srcWidth, dstWidth);
    const auto down = AreaTaps(srcHeight, dstHeight);
    // Rows first into a wide buffer, then columns.
    std::vector<double> rows(static_cast<size_t>(dstWidth) * srcHeight * 4);
    for (int y = 0; y < srcHeight; ++y) {
        const uint8_t* line = src + static_cast<size_t>(y) * srcWidth * 4;
        // The intermediate rows stay in double, so rounding happens once, at the end.
        double* out = &rows[static_cast<size_t>(y) * dstWidth * 4];
        for (int x = 0; x < dstWidth; ++x)
            for (const TTap& t : across[static_cast<size_t>(x)])
                for (int c = 0; c < 4; ++c) out[x * 4 + c] += line[t.index * 4 + c] * t.weight;
    }
    std::vector<uint8_t> result(static_cast<size_t>(dstWidth) * dstHeight * 4);
    for (int y = 0; y < dstHeight; ++y) {
        uint8_t* out = &result[static_cast<size_t>(y) * dstWidth * 4];
        for (int x = 0; x < dstWidth; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (const TTap& t : down[static_cast<size_t>(y)])
                for (int c = 0; c < 4; ++c) sum[c] += rows[(static_cast<size_t>(t.index) * dstWidth + x) * 4 + c] * t.weight;
            for (int c = 0; c < 4; ++c) {
                // Adding a half makes the truncating cast round to nearest: 127.6 becomes 128.1
                // and is stored as 128. The clamp guards the cast against values outside a byte.
                const double v = sum[c] + 0.5;
                out[x * 4 + c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    // Premultiplied colour never exceeds its alpha; rounding of the two separately could.
    for (size_t i = 0; i < result.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (result[i + c] > result[i + 3]) result[i + c] = result[i + 3];
    return result;
}
