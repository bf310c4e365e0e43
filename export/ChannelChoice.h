// Which channels an export writes: every channel of the media, or the chosen cameras that the
// media actually has.
#pragma once

#include <QList>

namespace korvex {

// The dialog's camera boxes and the channel numbers they stand for.
enum ExportCamera : int { kFrontCamera = 0, kBackCamera = 1, kLeftCamera = 2, kRightCamera = 3 };

// With `all`, channels 0 .. channelCount-1; otherwise the chosen channels below channelCount,
// in the order given, each once.
QList<int> exportChannelList(bool all, const QList<int>& chosen, int channelCount);

} // namespace korvex
