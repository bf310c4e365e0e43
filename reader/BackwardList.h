// Backward-play order of one loaded unit's records: newest group of pictures first, the frames
// inside a group in their forward (decodable) order, interleaved across channels and G-sensor
// records.
#pragma once

#include "RecordFormat.h"

#include <cstdint>
#include <vector>

namespace korvex {

// Positions in the play list, in backward-play order. Four bytes per entry instead of a copy of
// the 45-byte header: the list of a large unit stays small.
using BackwardOrder = std::vector<uint32_t>;

// Builds the backward order from a play list in file order, in time linear in its length. Only
// video records of channels 0 to 7 and G-sensor records take part; a channel's frames before its
// first key frame are left out. The four oldest records are not listed, as the recorder's own
// player does.
BackwardOrder buildBackwardList(const std::vector<RecordHeader>& playList);

} // namespace korvex
