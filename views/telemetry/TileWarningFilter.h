// Without a network the map's tile loader warns once for every tile it gives up on, which
// floods the diagnostic stream while the map follows the vehicle. The filter lets one such
// warning through per minute and passes every other message on unchanged.
#pragma once

#include <QString>

#include <cstdint>

namespace korvex {

// Chains a message handler in front of the one installed now. Safe to call repeatedly.
void installTileWarningFilter();

// The filter's decision: true when `message` is to be written at time `nowMs` (a monotonic
// clock in milliseconds). `lastPassedMs` holds the time of the last tile warning let through,
// or a negative value when none was.
bool passTileWarning(const QString& message, int64_t nowMs, int64_t& lastPassedMs);

} // namespace korvex
