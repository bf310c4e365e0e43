// What the timeline asks of the main window beyond the playback operations: the sound volume,
// the zoom of the selected video pane, the loaded recording's range and the event list's
// highlight. The window implements it over the render thread, the pane grid and the event list.
#pragma once

#include "RecordingSpan.h"

namespace korvex {

enum class PaneZoom { In, Reset, Out };

class TimelineHost {
public:
    virtual ~TimelineHost() = default;

    // 0..100, applied to the render thread's audio player.
    virtual void setPlaybackVolume(int volume) = 0;
    // Zooms the selected pane's video surface; returns its zoom factor afterwards.
    virtual float zoomSelectedPane(PaneZoom change) = 0;
    // The recording the read thread is playing now; playback may have run on past the one
    // the timeline was armed for.
    virtual RecordingSpan loadedRecordingSpan() const = 0;
    // Moves the event list's highlight to catalogue row `row`.
    virtual void selectEventRow(int row) = 0;
};

} // namespace korvex
