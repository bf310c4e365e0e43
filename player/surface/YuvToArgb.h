// Conversion of a held picture into 32-bit ARGB words on the CPU, for still capture and the
// calibration pages; the screen goes through the shader instead.
#pragma once

#include "YuvPicture.h"

#include <cstdint>
#include <vector>

namespace korvex {

// One word 0xFFRRGGBB per pixel, rows top to bottom. Each 2 x 2 block shares its chroma
// sample. Empty for a picture without planes.
std::vector<uint32_t> yuv420ToArgb(const YuvPicture& picture);

// One pixel: R = Y + trunc(1.402 V'), G = Y - trunc(0.344 U' + 0.714 V'),
// B = Y + trunc(1.772 U'), with U' = U - 128 and V' = V - 128, each clamped to 0..255.
uint32_t yuvToArgbPixel(int y, int u, int v);

} // namespace korvex
