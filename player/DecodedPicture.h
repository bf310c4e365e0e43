// Size of a decoded picture, carried in the header of its frame item.
//
// A decoded item's payload is a packed planar YUV 4:2:0 picture: Y (width x height), then U and
// V (width/2 x height/2 each). Its size is the stream's own picture size, which can differ from
// the nominal size of the channel table (1920 x 1080 channels code 1920 x 1088 pictures), so the
// decoder stamps it into the header's reserved word 32: width in the low 16 bits, height in the
// high 16 bits. Compressed items never carry a stamp that readers should trust.
#pragma once

#include "RecordFormat.h"

#include <cstdint>

namespace korvex::player {

struct PictureSize {
    int width = 0;
    int height = 0;
};

inline void stampPictureSize(RecordHeader& h, int width, int height) {
    h.reserved32 =
        (static_cast<uint32_t>(height & 0xFFFF) << 16) | static_cast<uint32_t>(width & 0xFFFF);
}

inline PictureSize pictureSizeOf(const RecordHeader& h) {
    return {static_cast<int>(h.reserved32 & 0xFFFF), static_cast<int>(h.reserved32 >> 16)};
}

// Bytes of a packed YUV 4:2:0 picture (chroma planes rounded up for odd sizes).
inline int packedPictureBytes(int width, int height) {
    return width * height + 2 * ((width + 1) / 2) * ((height + 1) / 2);
}

} // namespace korvex::player
