// Playback positions inside a recording as the timeline and the G-sensor graph count them:
// microseconds from the recording's start, held in a 32-bit slider value.
#pragma once

#include <QString>

#include <cstdint>

namespace korvex {

// Seconds elapsed and the microsecond part written as "%02d%06d" and read back as a 32-bit
// integer. A text that does not fit (from 2,148 seconds on) reads as 0.
int32_t playbackPosition(int64_t seconds, int64_t microseconds);

// "mm:ss" of a count of seconds; the minutes wrap at 60 (the hour is shown apart).
QString minutesSeconds(int64_t seconds);

} // namespace korvex
