// How a decoded picture's YUV values are to be read: the colour matrix and the value range the
// stream's parameter sets give (H.264/H.265 video usability information).
//
// The decoder stamps it into the reserved byte 36 of the decoded item's header, beside the
// picture size; the video surface and still capture read it back. Compressed items never carry a
// stamp that readers should trust, and an unstamped header (0) reads as "unspecified".
#pragma once

#include "RecordFormat.h"

#include <cstdint>

namespace korvex {

enum class ColourMatrix : uint8_t {
    Unspecified = 0, // the stream says nothing: read as BT.601, as libavcodec/swscale do
    Bt601 = 1,
    Bt709 = 2,
};

enum class ColourRange : uint8_t {
    Unspecified = 0, // the stream says nothing: read as limited, as decoders do
    Limited = 1,     // luma 16..235, chroma 16..240
    Full = 2,        // 0..255
};

struct PictureColour {
    ColourMatrix matrix = ColourMatrix::Unspecified;
    ColourRange range = ColourRange::Unspecified;

    bool operator==(const PictureColour& o) const { return matrix == o.matrix && range == o.range; }
    bool operator!=(const PictureColour& o) const { return !(*this == o); }
};

inline void stampPictureColour(RecordHeader& h, PictureColour colour) {
    h.reserved36 = static_cast<uint8_t>(static_cast<uint8_t>(colour.matrix) & 0x0F) |
                   static_cast<uint8_t>((static_cast<uint8_t>(colour.range) & 0x0F) << 4);
}

inline PictureColour pictureColourOf(const RecordHeader& h) {
    const uint8_t matrix = h.reserved36 & 0x0F;
    const uint8_t range = h.reserved36 >> 4;
    PictureColour colour;
    // Values this build does not know read as unspecified rather than as something else.
    if (matrix <= static_cast<uint8_t>(ColourMatrix::Bt709))
        colour.matrix = static_cast<ColourMatrix>(matrix);
    if (range <= static_cast<uint8_t>(ColourRange::Full))
        colour.range = static_cast<ColourRange>(range);
    return colour;
}

} // namespace korvex
