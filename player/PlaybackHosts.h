// What the playback threads need from the window above them. The window implements these; the
// threads never include its header.
#pragma once

#include "ChannelTable.h"

namespace korvex::player {

// Read by the decode thread on every pass, from its own thread and without a lock.
class PaneLayoutHost {
public:
    virtual ~PaneLayoutHost() = default;
    // 0 single pane, 1 two side by side, 2 grid 2 x 2, 3 grid 3 x 3.
    virtual int layoutMode() const = 0;
    // The pane shown alone in layout 0.
    virtual int selectedPane() const = 0;
    // Decoding cannot keep up with several channels: show channel 1 of `channelCount` alone.
    // Called once per decode run from the decode thread; the implementation moves to its own
    // thread before touching widgets.
    virtual void decodingTooSlow(int channelCount) = 0;
};

// Asked by the read thread when it moves on to the next recording of per-recording media.
class ChannelTableHost {
public:
    virtual ~ChannelTableHost() = default;
    // The channels the panes and decoders are built for (one entry per channel, no padding).
    virtual ChannelTable channelTable() const = 0;
    // The next recording has other channels: rebuild panes and decoders for `channels` before
    // its pictures are shown. Called from the read thread; returns when the rebuild is done.
    virtual void rebuildChannels(const ChannelTable& channels) = 0;
};

} // namespace korvex::player
