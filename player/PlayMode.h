// Play modes of the render thread and the capture-time arithmetic every stage shares.
#pragma once

#include "RecordFormat.h"

#include <cstdint>

namespace korvex::player {

enum PlayMode : int32_t {
    kModeForward = 0,
    kModeStepForward = 1,
    kModeFastForward = 3,
    kModeReverse = 5,
    kModeStepBackward = 6,
    kModeFastReverse = 8,
};

// Read direction of the read thread.
enum ReadDirection : int32_t { kReadForward = 0, kReadBackward = 5 };

// Capture time of a record in milliseconds (microseconds truncated).
inline int64_t captureTimeMs(const RecordHeader& h) {
    return int64_t{h.sec} * 1000 + int64_t{h.usec} / 1000;
}

constexpr int kVideoSlots = 9; // per-channel queues and decoders; cards have at most 8 channels

} // namespace korvex::player
