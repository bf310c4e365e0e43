// Road scene drawing: each picture row below the horizon is a distance from the camera; the
// ground texture is sampled at that distance, moved by the distance driven so far.
#include "RoadScene.h"

#include "TestPattern.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace korvex::forge {
namespace {

constexpr int kTileBits = 9;
constexpr int kTile = 1 << kTileBits; // side of the square grain tile
constexpr int kTileMask = kTile - 1;

uint32_t nextRandom(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Grain at three scales (single pixels, 4-pixel and 16-pixel patches): asphalt, gravel,
// foliage. Values centred on 128. Built once, read-only afterwards, so threads may share it.
const std::vector<uint8_t>& grainTile() {
    static const std::vector<uint8_t> tile = [] {
        std::vector<uint8_t> white(size_t(kTile) * kTile);
        uint32_t state = 0x9E3779B9u;
        for (uint8_t& v : white)
            v = uint8_t(nextRandom(state) >> 24);
        std::vector<uint8_t> t(white.size());
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x) {
                const int fine = white[size_t(y * kTile + x)];
                const int patch =
                    white[size_t(((y / 4) * 7 % kTile) * kTile + (x / 4) * 5 % kTile)];
                const int blot =
                    white[size_t(((y / 16) * 3 % kTile) * kTile + (x / 16) * 11 % kTile)];
                t[size_t(y * kTile + x)] = uint8_t((fine + 2 * patch + blot) / 4);
            }
        return t;
    }();
    return tile;
}

uint8_t clampLuma(int v) {
    return uint8_t(std::clamp(v, 16, 235));
}
uint8_t clampChroma(int v) {
    return uint8_t(std::clamp(v, 16, 240));
}

} // namespace

void drawRoadScene(AVFrame* frame, int channel, int frameNumber, int64_t captureTimeUs) {
    const std::vector<uint8_t>& tile = grainTile();
    const int w = frame->width, h = frame->height;
    const int horizon = h * 2 / 5;
    // Channels look at the road from different places: a different stretch of grain and a
    // different lateral position.
    const int lateral = (channel % 4 - 1) * w / 10;
    const int cx = w / 2 + lateral;
    const int tileOffset = channel * 97;
    // Distance driven, in sixteenths of a grain row: near the bottom of the picture the road
    // moves about twenty rows from one picture to the next.
    const int64_t driven = int64_t(frameNumber) * 52;
    uint32_t noise = 0x2545F491u ^ uint32_t(frameNumber * 2654435761u) ^ uint32_t(channel * 40503u);
    nextRandom(noise);

    std::vector<int> depthOfRow(size_t(h), 0);
    for (int y = horizon; y < h; ++y)
        depthOfRow[size_t(y)] = (h * 64) / (y - horizon + 1); // larger = farther away

    for (int y = 0; y < h; ++y) {
        uint8_t* row = frame->data[0] + y * frame->linesize[0];
        if (y < horizon) {
            // Sky, bright near the horizon, with slowly drifting cloud grain.
            const int base = 170 + 40 * y / std::max(1, horizon);
            const uint8_t* grain = tile.data() + size_t((y + tileOffset) & kTileMask) * kTile;
            for (int x = 0; x < w; ++x) {
                const int g = grain[(x + frameNumber / 3 + tileOffset) & kTileMask] - 128;
                row[x] = clampLuma(base + g / 6 + int(nextRandom(noise) & 7) - 4);
            }
            continue;
        }
        const int depth = depthOfRow[size_t(y)];
        const int near = y - horizon + 1;      // rows below the horizon: nearer = larger
        const int roadHalf = near * 3 / 2 + 4; // half width of the road on this row
        const int markHalf = std::max(1, near / 40);
        const int64_t along = int64_t(depth) * 16 + driven;
        const int v = int((along >> 4) + tileOffset) & kTileMask;
        const uint8_t* grain = tile.data() + size_t(v) * kTile;
        const bool dash = ((along >> 12) & 1) == 0;
        for (int x = 0; x < w; ++x) {
            const int dx = x - cx;
            const int adx = std::abs(dx);
            const int u = int((int64_t(dx) * depth >> 7) + tileOffset) & kTileMask;
            const int g = grain[u] - 128;
            int luma;
            if (adx < roadHalf) {
                luma = 96 + g / 3; // asphalt
                if ((dash && adx < markHalf) || (adx > roadHalf - 2 * markHalf - 1))
                    luma = 200 + g / 8; // centre dashes and edge lines
            } else {
                luma = 80 + g / 2; // verge and roadside
            }
            row[x] = clampLuma(luma + int(nextRandom(noise) & 15) - 8);
        }
    }

    for (int y = 0; y < (h + 1) / 2; ++y) {
        uint8_t* us = frame->data[1] + y * frame->linesize[1];
        uint8_t* vs = frame->data[2] + y * frame->linesize[2];
        const int py = 2 * y;
        const uint8_t* grain =
            tile.data() + size_t((py + tileOffset + frameNumber) & kTileMask) * kTile;
        for (int x = 0; x < (w + 1) / 2; ++x) {
            const int px = 2 * x;
            const int g = (grain[px & kTileMask] - 128) / 16;
            int cu = 128, cv = 128;
            if (py < horizon) {
                cu = 142; // a blue sky
                cv = 118;
            } else if (std::abs(px - cx) >= (py - horizon + 1) * 3 / 2 + 4) {
                cu = 112; // green roadside
                cv = 116;
            }
            const uint32_t n = nextRandom(noise);
            us[x] = clampChroma(cu + g + int(n & 3) - 2);
            vs[x] = clampChroma(cv - g + int((n >> 8) & 3) - 2);
        }
    }
    burnInLabels(frame, channel, captureTimeUs);
}

} // namespace korvex::forge
