// The recorder's telemetry packets of per-recording media: a 12-byte packet header, then items
// of a 32-byte item header (kind at 0, byte length at 4, count at 8, time in ms at 16) and their
// content. Kind 2 holds one GPS reading, kind 3 G-sensor readings of 20 bytes.
#pragma once

#include <QByteArray>

#include <cstdint>

namespace korvex::forge {

constexpr int kDataPacketHeader = 12;
constexpr int kDataItemHeader = 32;
constexpr int kItemGps = 2;
constexpr int kItemGsensor = 3;
constexpr int kGpsReadingSize = 136;
constexpr int kGsensorReadingSize = 20;
constexpr int kGsensorReadingsPerPacket = 20; // 20 Hz
// Raw value of an axis at rest.
constexpr int kGsensorRawRest = 512;

// GPS reading: fix type (int32) at 0, satellites at 4, UTC ms (uint64) at 8, latitude at 96,
// longitude at 104, speed in knots at 112, hemisphere letters at 120 and 121, course at 124
// (doubles; angles in ddmm.mmmm form), altitude in metres (float) at 132.
// G-sensor reading: ms time stamp (uint64) at 0, sequence number at 8, axes (uint16) at 12, 14, 16.

// The packet of second `second` of a recording starting at `startMs`; `impactMs` < 0: no impact.
QByteArray telemetryPacket(int64_t startMs, int second, int64_t impactMs);

} // namespace korvex::forge
