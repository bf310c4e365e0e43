// Size of a decoded picture in its frame item.
//
// A decoded item's payload is a packed planar YUV 4:2:0 picture: Y (width x height), then U and
// V (width/2 x height/2 each, rounded up). Its size is the stream's own picture size, carried in
// the item's own fields; it can differ from the nominal size of the channel table (1920 x 1080
// channels code 1920 x 1088 pictures).
#pragma once

#include "FrameItem.h"

#include <cstdint>

namespace korvex::player {

struct PictureSize {
    int width = 0;
    int height = 0;
};

inline PictureSize pictureSizeOf(const H26xFrameItem& item) {
    return {item.pictureWidth, item.pictureHeight};
}

// Bytes of a packed YUV 4:2:0 picture (chroma planes rounded up for odd sizes).
inline int packedPictureBytes(int width, int height) {
    return width * height + 2 * ((width + 1) / 2) * ((height + 1) / 2);
}

} // namespace korvex::player
