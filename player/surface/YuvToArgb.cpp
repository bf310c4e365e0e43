#include "YuvToArgb.h"

#include <algorithm>

namespace korvex {

namespace {

uint32_t clampChannel(int value) {
    return static_cast<uint32_t>(std::clamp(value, 0, 255));
}

} // namespace

uint32_t yuvToArgbPixel(int y, int u, int v) {
    const int du = u - 128;
    const int dv = v - 128;
    const uint32_t r = clampChannel(y + static_cast<int>(1.402 * dv));
    const uint32_t g = clampChannel(y - static_cast<int>(0.344 * du + 0.714 * dv));
    const uint32_t b = clampChannel(y + static_cast<int>(1.772 * du));
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

std::vector<uint32_t> yuv420ToArgb(const YuvPicture& picture) {
    if (!picture.hasPlanes())
        return {};
    const int width = picture.width();
    const int height = picture.height();
    const int chromaWidth = picture.chromaWidth();
    std::vector<uint32_t> argb(static_cast<size_t>(width) * height);
    // An odd last row or column has no chroma sample of its own; it borrows its neighbour's.
    // A picture one pixel wide or high has no chroma at all and is shown as grey.
    const bool hasChroma = chromaWidth > 0 && picture.chromaHeight() > 0;
    for (int row = 0; row < height; ++row) {
        const uint8_t* luma = picture.y() + static_cast<size_t>(row) * width;
        const int chromaRow = std::min(row / 2, picture.chromaHeight() - 1);
        for (int col = 0; col < width; ++col) {
            int u = 128;
            int v = 128;
            if (hasChroma) {
                const size_t at = static_cast<size_t>(chromaRow) * chromaWidth +
                                  std::min(col / 2, chromaWidth - 1);
                u = picture.u()[at];
                v = picture.v()[at];
            }
            argb[static_cast<size_t>(row) * width + col] = yuvToArgbPixel(luma[col], u, v);
        }
    }
    return argb;
}

} // namespace korvex
