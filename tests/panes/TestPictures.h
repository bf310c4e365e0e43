// Builders for decoded pictures and the frame items that carry them.
#pragma once

#include "FrameItem.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace korvex::test {

struct Yuv {
    uint8_t y;
    uint8_t u;
    uint8_t v;
};

// A packed YUV 4:2:0 picture: luma(x, y) for every pixel, chroma(cx, cy) for every 2 x 2 block.
std::vector<uint8_t> packedPicture(int width, int height,
                                   const std::function<uint8_t(int, int)>& luma,
                                   const std::function<uint8_t(int, int)>& u,
                                   const std::function<uint8_t(int, int)>& v);
// The same colour everywhere.
std::vector<uint8_t> solidPicture(int width, int height, Yuv colour);

struct FrameFields {
    int channel = 0;
    uint32_t sec = 0;
    uint32_t usec = 0;
    uint16_t owner = 0;
};

// A decoded picture item as the render thread hands it over; the caller owns it.
H26xFrameItem* pictureItem(const FrameFields& fields, const std::vector<uint8_t>& picture);

} // namespace korvex::test
