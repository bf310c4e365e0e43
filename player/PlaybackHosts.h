// What the playback engine needs from the window above it. The window implements these; the
// engine never includes its header.
#pragma once

#include "ChannelTable.h"

namespace korvex::player {

// Read by the decode thread on every pass, from its own thread: implementations answer from
// atomics, never from widget state.
class PaneLayoutHost {
public:
    virtual ~PaneLayoutHost() = default;
    // 0 single pane, 1 two side by side, 2 grid 2 x 2, 3 grid 3 x 3.
    virtual int layoutMode() const = 0;
    // The pane shown alone in layout 0.
    virtual int selectedPane() const = 0;
    // Decoding cannot keep up with several channels: show channel 1 of `channelCount` alone.
    // Called once per decode run from the decode thread; must not block, and moves to the
    // interface thread before touching widgets.
    virtual void decodingTooSlow(int channelCount) = 0;
};

// Asked by the read thread when it moves on to the next recording of per-recording media.
// `PlaybackSession` implements it; the window does not.
class ChannelTableHost {
public:
    virtual ~ChannelTableHost() = default;
    // The channels the panes and decoders are built for (one entry per channel, no padding).
    virtual ChannelTable channelTable() const = 0;
    // The next recording has other channels: rebuild panes and decoders for `channels` before
    // its pictures are shown. Called from the read thread; returns when the rebuild is done
    // (or at once when playback is being stopped).
    virtual void rebuildChannels(const ChannelTable& channels) = 0;
};

// What the playback session tells the window. Called on the interface thread only; never
// blocks on the playback threads.
class PlaybackViewHost {
public:
    virtual ~PlaybackViewHost() = default;
    // The channels of what plays changed (one entry per channel, unknown sizes as reported):
    // rebuild the panes for them. Playback of the new channels starts after this returns.
    virtual void channelsChanged(const ChannelTable& channels) = 0;
    // Decoding cannot keep up with `channelCount` channels: show the first one alone.
    virtual void decodingTooSlow(int channelCount) = 0;
};

} // namespace korvex::player
