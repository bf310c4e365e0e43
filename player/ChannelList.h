// The channel list panes and decoders are built for: one (channel, width, height) entry per
// pane slot.
#pragma once

#include "ChannelTable.h"

namespace korvex {

class Reader;

constexpr int kDefaultPictureWidth = 1280;
constexpr int kDefaultPictureHeight = 720;

// Pane slots for a channel count: 1 -> 1, 2 -> 2, 3 or 4 -> 4, 5 and more -> 9. Without
// channels one slot still shows the background picture.
int paneSlotsFor(int channelCount);

// `channels` with unknown picture sizes set to 1280 x 720, padded with (index, 1280, 720)
// entries up to the slot count of its length.
ChannelTable paddedChannelList(const ChannelTable& channels);

// The reader's channels of the media kind it holds, padded as above.
ChannelTable readerChannelList(const Reader& reader);

} // namespace korvex
