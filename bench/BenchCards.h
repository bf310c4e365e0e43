// The cards the decode benchmark plays: what a four-channel recorder writes, forged once.
#pragma once

#include <QString>

#include <cstdint>

namespace korvex::bench {

constexpr int kBenchChannels = 4;
constexpr int kFramesPerSecond = 30;
constexpr int kSecondsPerEntry = 10;
// What a recorder writes per channel at 1080p.
constexpr int64_t kRecorderBitrate = 8000000;

struct CardRequest {
    QString root;
    int entries = 6;                         // recordings or banks of kSecondsPerEntry seconds each
    int64_t videoBitrate = kRecorderBitrate; // 0: the small test pattern
};

// Per-recording media: `entries` MP4 recordings, four 1920 x 1080 H.265 channels. Every
// recording carries the same encoded media, so a minute of playback costs the encoding of ten
// seconds. True when written.
bool writeH265RecordingCard(const CardRequest& request);
// Bank media: `entries` banks of 64 MiB, four 1920 x 1088 H.264 channels under the fixed
// stream header; every bank carries the same encoded video. True when written.
bool writeH264BankCard(const CardRequest& request);

} // namespace korvex::bench
