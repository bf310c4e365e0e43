// Backward-play order of one bank's records: newest group of pictures first, the frames inside
// a group in their forward (decodable) order, interleaved across channels and G-sensor records.
#pragma once

#include "RecordFormat.h"

#include <vector>

namespace korvex {

// Builds the backward list from a play list in file order. Only video records of channels 0 to
// 7 and G-sensor records take part; a channel's frames before its first key frame are left out.
// The four oldest records are not listed, as the recorder's own player does.
std::vector<RecordHeader> buildBackwardList(const std::vector<RecordHeader>& playList);

} // namespace korvex
