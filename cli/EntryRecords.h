// Walks the records of the entry loaded for playback, in play order or backward order.
#pragma once

#include "Reader.h"

#include <functional>

namespace korvex::cli {

// Calls `visit` with each record's header and payload (video with its parameter sets in front).
void forEachLoadedRecord(
    Reader& reader, bool backward,
    const std::function<void(const RecordHeader&, const uint8_t*, uint32_t)>& visit);

QString recordTypeName(uint16_t type);

} // namespace korvex::cli
