// The texts of the telemetry read-outs.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace korvex {

// "yyyy/MM/dd HH:mm:ss 000000    Vol : 064    Zoom : 1.0" in local time.
QString frameInfoText(int64_t seconds, uint32_t microseconds, int volume, float zoom);
// The same for a time already in the zone it is to be shown in.
QString frameInfoText(const QDateTime& shown, uint32_t microseconds, int volume, float zoom);

// A coordinate or heading as "%e" (3.750000e+01).
QString coordinateText(double value);

// The value after a round trip through its "%e" text into single precision: 7 significant
// digits, so positions that differ further down compare equal.
double roundedCoordinate(double value);

} // namespace korvex
