/*
 * Holds one picture as three YUV 4:2:0 planes whose size is fixed at construction, and refills
 * them from the decoder's packed buffer. The constructor fixes the sizes and offsets of the packed
 * layout and fills the planes with black. assign checks a payload against that layout and copies
 * it, optionally mirroring each row left to right.
 */
#include "YuvPicture.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace korvex {

namespace {

// Reverses each row's bytes into the same row of dst, a left-right mirror; the order of the rows
// is kept.
void copyRowsReversed(uint8_t* dst, const uint8_t* src, int width, int rows) {
    for (int r = 0; r < rows; ++r) {
        const uint8_t* srcRow = src + static_cast<size_t>(r) * width;
        std::reverse_copy(srcRow, srcRow + width, dst + static_cast<size_t>(r) * width);
    }
}

} // namespace

YuvPicture::YuvPicture(int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    // The packed picture is addressed with int offsets: one and a half luma planes must fit.
    const int64_t luma = static_cast<int64_t>(width) * height;
    // The check is on the packed size, luma * 5/4 for the V offset plus luma/4 for V. Example:
    // 1920 x 1080 gives luma 2073600, V offset 2592000, chroma plane 518400 and packed size
    // 3110400.
    if (luma * 5 / 4 + luma / 4 > INT_MAX)
        return;
    width_ = width;
    height_ = height;
    yPlaneSize_ = static_cast<int>(luma);
    vPlaneOffset_ = static_cast<int>(luma * 5 / 4);
    chromaPlaneSize_ = static_cast<int>(luma / 4);
    // Black until the first picture arrives: zero luma, neutral chroma.
    y_.assign(static_cast<size_t>(yPlaneSize_), 0);
    u_.assign(static_cast<size_t>(chromaPlaneSize_), 128);
    v_.assign(static_cast<size_t>(chromaPlaneSize_), 128);
}

bool YuvPicture::assign(const uint8_t* packed, int size, bool mirror) {
    // A longer payload is accepted and its excess ignored; only a shorter one, a null pointer or a
    // plane-less picture is refused.
    if (!hasPlanes() || packed == nullptr || size < packedSize())
        return false;
    const uint8_t* srcU = packed + yPlaneSize_;
    const uint8_t* srcV = packed + vPlaneOffset_;
    if (mirror) {
        // In mirror mode each plane is reversed row by row with its own width, so chroma stays
        // aligned with the mirrored luma.
        copyRowsReversed(y_.data(), packed, width_, height_);
        copyRowsReversed(u_.data(), srcU, chromaWidth(), chromaHeight());
        copyRowsReversed(v_.data(), srcV, chromaWidth(), chromaHeight());
    } else {
        std::memcpy(y_.data(), packed, static_cast<size_t>(yPlaneSize_));
        std::memcpy(u_.data(), srcU, static_cast<size_t>(chromaPlaneSize_));
        std::memcpy(v_.data(), srcV, static_cast<size_t>(chromaPlaneSize_));
    }
    return true;
}

} // namespace korvex
