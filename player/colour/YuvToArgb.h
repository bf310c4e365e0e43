// Conversion of a YUV 4:2:0 picture into 32-bit ARGB words on the CPU, for stills and the
// calibration pages; the screen does the same sums in its shader (YuvColour.h).
#pragma once

#include "PictureColour.h"

#include <cstdint>
#include <vector>

namespace korvex {

// Three planes of one picture, rows packed (no padding). Chroma holds one sample per 2 x 2
// block; an odd last row or column without a sample of its own borrows its neighbour's.
struct YuvPlanes {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int width = 0;
    int height = 0;
    int chromaWidth = 0;
    int chromaHeight = 0;
};

// One word 0xFFRRGGBB per pixel, rows top to bottom; empty for a picture without planes.
std::vector<uint32_t> yuv420ToArgb(const YuvPlanes& picture, PictureColour colour);

// One pixel, rounded to the nearest level and clamped to 0..255.
uint32_t yuvToArgbPixel(int y, int u, int v, PictureColour colour);

} // namespace korvex
