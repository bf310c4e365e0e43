/*
 * Converts 8-bit YUV 4:2:0 planes into 0xFFRRGGBB words on the CPU, using the matrix from
 * yuvToRgb. LevelTables precomputes each Y, U and V level's contribution to R, G and B in 0..255
 * units. A pixel is then three looked-up sums per channel, clamped and rounded. yuv420ToArgb
 * builds the tables once per picture, walks the luma rows and samples chroma at half resolution.
 * yuvToArgbPixel builds a full table set for a single pixel.
 */
#include "YuvToArgb.h"

#include "YuvColour.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace korvex {

namespace {

// The matrix applied to 8-bit values: each level's share of R, G and B is looked up, so a
// picture costs three additions per channel and pixel.
class LevelTables {
public:
    explicit LevelTables(PictureColour colour) {
        const YuvToRgb m = yuvToRgb(colour);
        for (int level = 0; level < 256; ++level) {
            const float value = static_cast<float>(level) / 255.0f;
            for (int out = 0; out < 3; ++out) {
                // Each entry is the coefficient times (level/255 - offset), scaled back by 255.
                // For example, BT.601 limited with Y = 235: (235 - 16) / 255 * 255 = 219, times
                // 255/219 gives 255 toward each of R, G and B.
                y_[out][level] = m.matrix[out][0] * (value - m.offset[0]) * 255.0f;
                u_[out][level] = m.matrix[out][1] * (value - m.offset[1]) * 255.0f;
                v_[out][level] = m.matrix[out][2] * (value - m.offset[2]) * 255.0f;
            }
        }
    }

    uint32_t pixel(int y, int u, int v) const {
        uint32_t word = 0xFF000000u;
        for (int out = 0; out < 3; ++out) {
            const float value = y_[out][y] + u_[out][u] + v_[out][v];
            // Sums can fall outside 0..255 for colours the matrix maps past the gamut. Clamping
            // before lround keeps each level within one byte, so the shift cannot spill into the
            // neighbouring channel.
            const long level = std::lround(std::clamp(value, 0.0f, 255.0f));
            // Outputs 0, 1 and 2 (R, G, B) shift by 16, 8 and 0, which with the alpha byte gives
            // 0xFFRRGGBB.
            word |= static_cast<uint32_t>(level) << (16 - 8 * out);
        }
        return word;
    }

private:
    using Table = std::array<std::array<float, 256>, 3>;
    Table y_{};
    Table u_{};
    Table v_{};
};

// Clamps the caller's ints to 0..255 so they index the 256-entry tables within bounds.
uint8_t level(int value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

} // namespace

uint32_t yuvToArgbPixel(int y, int u, int v, PictureColour colour) {
    // Builds all three tables for this one pixel, so each call costs as much as setting up a whole
    // picture's conversion.
    return LevelTables(colour).pixel(level(y), level(u), level(v));
}

std::vector<uint32_t> yuv420ToArgb(const YuvPlanes& picture, PictureColour colour) {
    // Chroma planes are not required here: only a luma plane and a positive size.
    if (picture.y == nullptr || picture.width <= 0 || picture.height <= 0)
        return {};
    const LevelTables tables(colour);
    const int width = picture.width;
    const int height = picture.height;
    std::vector<uint32_t> argb(static_cast<size_t>(width) * height);
    // A picture one pixel wide or high has no chroma at all and is shown as grey.
    const bool hasChroma = picture.u != nullptr && picture.v != nullptr &&
                           picture.chromaWidth > 0 && picture.chromaHeight > 0;
    for (int row = 0; row < height; ++row) {
        const uint8_t* luma = picture.y + static_cast<size_t>(row) * width;
        uint32_t* out = argb.data() + static_cast<size_t>(row) * width;
        if (!hasChroma) {
            for (int col = 0; col < width; ++col)
                out[col] = tables.pixel(luma[col], 128, 128);
            continue;
        }
        // Each chroma row serves two luma rows, and min clamps an odd last row onto the last
        // chroma row. Example: height 5 with chromaHeight 2 sends row 4 to 4/2 = 2, clamped to 1.
        const size_t chromaRow =
            static_cast<size_t>(std::min(row / 2, picture.chromaHeight - 1)) * picture.chromaWidth;
        for (int col = 0; col < width; ++col) {
            // Columns work the same way: width 7 with chromaWidth 3 sends column 6 to 3, clamped
            // to 2.
            const size_t at =
                chromaRow + static_cast<size_t>(std::min(col / 2, picture.chromaWidth - 1));
            out[col] = tables.pixel(luma[col], picture.u[at], picture.v[at]);
        }
    }
    return argb;
}

} // namespace korvex
