// What the pane grid updates for each picture of channel 0 (or of the channel shown alone):
// the information bar, timeline, G-sensor graph, speed read-out, GPS bar and map. The main
// window implements it over its views and the render thread.
#pragma once

#include "RecordFormat.h"

#include <cstdint>

namespace korvex {

struct H26xFrameItem;

class FrameReadouts {
public:
    virtual ~FrameReadouts() = default;

    // The render thread's latest GPS fix.
    virtual GpsFix latestGpsFix() const = 0;
    // The playback volume, 0..100.
    virtual int playbackVolume() const = 0;

    // Information bar: the frame's time, the volume and the zoom. The frame is only
    // borrowed for the call.
    virtual void showFrameInfo(const H26xFrameItem& frame, int volume) = 0;
    // Timeline and G-sensor graph: the playing recording's catalogue index and the time.
    virtual void showTimelineTime(int recordingIndex, uint32_t sec, uint32_t usec) = 0;
    virtual void showGraphTime(int recordingIndex, uint32_t sec, uint32_t usec) = 0;
    // Speed read-out of the playback controls, km/h.
    virtual void showSpeed(int kmh) = 0;
    // GPS bar: position in degrees and the heading.
    virtual void showPosition(double latitude, double longitude, double direction) = 0;
    // Map marker and centre.
    virtual void setMapPosition(double longitude, double latitude) = 0;
};

} // namespace korvex
