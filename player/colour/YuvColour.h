// The one YUV-to-RGB conversion of the viewer: the screen's shader and every still (capture,
// print, korvex-tool still) use these coefficients, so a saved picture looks like the screen
// and like what FFmpeg makes of the same stream.
//
// The recorder's streams are studio (limited) range: bank-media H.264 carries no colour
// description at all, which decoders read as limited-range BT.601; the per-recording H.265
// parameter sets say limited-range BT.709. The conversion follows what each picture's stream
// says (PictureColour), with BT.601 limited range when it says nothing.
#pragma once

#include "PictureColour.h"

namespace korvex {

// rgb = matrix * (yuv - offset), with Y, U, V and R, G, B as fractions of 255 (0..1).
struct YuvToRgb {
    float matrix[3][3]; // [row: R, G, B][column: Y, U, V]
    float offset[3];    // Y, U, V
};

// What an unspecified matrix or range is read as.
PictureColour resolvedColour(PictureColour colour);

YuvToRgb yuvToRgb(PictureColour colour);

} // namespace korvex
