// Where reading resumes after a seek: always on a channel-0 key frame, so every channel's
// decoder restarts cleanly.
#pragma once

#include "BackwardList.h"
#include "RecordFormat.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvex {

// Play modes that read forward and backward.
constexpr int kPlayForward = 0;
constexpr int kPlayFastForward = 3;
constexpr int kPlayReverse = 5;
constexpr int kPlayFastReverse = 8;

// Forward list (file order): the first record at or after `time` (seconds), then back to the
// nearest channel-0 key frame at or before it (forward to the next one when none precedes it).
// Nothing when every record is earlier or no channel-0 key frame exists.
std::optional<size_t> seekForwardIndex(const std::vector<RecordHeader>& list, int64_t time);

// Backward order (newest first, positions in `playList`): the first record at or before `time`,
// then forward to the nearest channel-0 key frame at or after it; the result is a position in
// `order`. Nothing when every record is later.
std::optional<size_t> seekBackwardIndex(const std::vector<RecordHeader>& playList,
                                        const BackwardOrder& order, int64_t time);

} // namespace korvex
