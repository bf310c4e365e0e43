// The recorder's sensors as the forge imagines them: a G-sensor riding along the simulated drive
// (with an impact on event recordings) and a microphone that hears a beep whose pitch changes
// every second.
#pragma once

#include <cstdint>

namespace korvex::forge {

// Deviation of the three axes from rest, in sensor counts (100 counts = 1 m/s^2).
struct AxisCounts {
    int x = 0; // longitudinal
    int y = 0; // lateral
    int z = 0; // vertical
};

// `impactTimeUs` < 0: no impact.
AxisCounts gsensorAt(int64_t timeUs, int64_t impactTimeUs);

// Sample `index` (counted from 1970 at `rate` samples per second) of the beep: 600 ms of a tone at
// 400 + 100 * (second mod 6) Hz, then silence.
float beepSample(int64_t index, int rate);
// Tone frequency of the beep in the second that begins at `second`.
int beepFrequency(int64_t second);

} // namespace korvex::forge
