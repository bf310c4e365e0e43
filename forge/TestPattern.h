// The moving test picture of forged video: scrolling colour bars, a bouncing square, and the
// channel label and capture time burned in so that a person can tell which channel and which
// moment a picture shows.
#pragma once

#include <QString>

#include <cstdint>

struct AVFrame;

namespace korvex::forge {

// The text burned into the bottom of each picture: local capture time with milliseconds,
// "2026-12-12 15:30:00.033".
QString captureTimeText(int64_t captureTimeUs);
// The label burned into the top left corner: "CH1" for channel 0.
QString channelLabel(int channel);

// Where a text is burned in: top left corner of its box and the size of one dot of the 5x7 font
// (glyph cells are 6 x 9 dots, the first glyph starts one dot in).
struct TextPlacement {
    int x = 0, y = 0, dot = 1;
};
TextPlacement channelLabelPlacement(int pictureHeight);
TextPlacement captureTimePlacement(int pictureHeight);
// Whether dot (row 0..6, column 0..4) of the glyph of `c` is lit; unknown characters are blank.
bool glyphDot(char c, int row, int column);

// Draws picture `frameNumber` of `channel` into a planar YUV 4:2:0 frame (its buffers allocated).
void drawTestPattern(AVFrame* frame, int channel, int frameNumber, int64_t captureTimeUs);
// Burns the channel label and the capture time into a picture (what drawTestPattern ends with).
void burnInLabels(AVFrame* frame, int channel, int64_t captureTimeUs);

} // namespace korvex::forge
