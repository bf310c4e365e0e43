// The colour description of a decoded frame as libavcodec reports it from the stream's video
// usability information, in the form the decoded item carries (see PictureColour.h).
#pragma once

#include "PictureColour.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace korvex::player {

inline PictureColour pictureColourOfFrame(AVColorSpace space, AVColorRange range, int pixelFormat) {
    PictureColour colour;
    switch (space) {
    case AVCOL_SPC_BT709:
        colour.matrix = ColourMatrix::Bt709;
        break;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        colour.matrix = ColourMatrix::Bt601;
        break;
    default:
        break; // unspecified, or a matrix the recorder never writes: read as BT.601
    }
    // The "J" formats are full range whatever the range field says.
    if (range == AVCOL_RANGE_JPEG || pixelFormat == AV_PIX_FMT_YUVJ420P)
        colour.range = ColourRange::Full;
    else if (range == AVCOL_RANGE_MPEG)
        colour.range = ColourRange::Limited;
    return colour;
}

inline PictureColour pictureColourOfFrame(const AVFrame& frame) {
    return pictureColourOfFrame(frame.colorspace, frame.color_range, frame.format);
}

} // namespace korvex::player
