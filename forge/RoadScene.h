// The realistic forged picture: a road seen through the windscreen, its asphalt, lane markings
// and roadside coming towards the camera, with sensor noise on every picture. Unlike the test
// pattern, whose flat areas cost an encoder almost nothing, this picture makes an encoder spend
// its bit rate as on a real drive, so decoding it costs what a recorder's streams cost.
#pragma once

#include <cstdint>

struct AVFrame;

namespace korvex::forge {

// Draws picture `frameNumber` of `channel` into a planar YUV 4:2:0 frame (its buffers
// allocated), with the channel label and capture time burned in as on the test pattern.
// Each channel looks at a slightly different scene; the noise differs from picture to picture
// but is the same for the same arguments.
void drawRoadScene(AVFrame* frame, int channel, int frameNumber, int64_t captureTimeUs);

} // namespace korvex::forge
