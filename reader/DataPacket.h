// The telemetry packets of per-recording media (the "dat" track of MP4 files, "MF2D" chunks of
// MF2 files): a sequence of items, of which G-sensor readings and the GPS reading are turned into
// the records bank media carry (14-byte samples, a 28-byte GPS fix).
//
// Packet layout: items from offset 12. Each item starts with a 32-byte header (kind at 0, byte
// length at 4, count at 8). Kind 3: `count` 20-byte G-sensor readings (time in ms at 0, axes at
// 12, 14, 16). Kind 2: one GPS reading of `length` bytes. Kind 4: `count` 19-byte entries. Kind 1:
// `count` entries of 20 bytes plus the length at their offset 16.
#pragma once

#include "RecordFormat.h"
#include "Telemetry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvex {

constexpr size_t kDataPacketFirstItem = 12;
constexpr size_t kDataItemHeaderSize = 32;
constexpr uint32_t kMaxGSensorReadingsPerItem = 199;
constexpr size_t kGSensorReadingSize = 20;
constexpr size_t kGpsReadingMinimumSize = 132; // reaches the third angle at 124

#pragma pack(push, 1)
struct DataItemHeader {
    uint32_t kind;
    uint32_t length;
    uint32_t count;
    uint8_t reserved[20];
};
struct GSensorReading {
    int64_t timeMs;
    uint8_t reserved8[4];
    uint16_t x;
    uint16_t y;
    uint16_t z;
    uint8_t reserved18[2];
};
#pragma pack(pop)
static_assert(sizeof(DataItemHeader) == kDataItemHeaderSize);
static_assert(offsetof(DataItemHeader, length) == 4);
static_assert(offsetof(DataItemHeader, count) == 8);
static_assert(sizeof(GSensorReading) == kGSensorReadingSize);
static_assert(offsetof(GSensorReading, x) == 12);
static_assert(offsetof(GSensorReading, y) == 14);
static_assert(offsetof(GSensorReading, z) == 16);

// Offsets inside a GPS reading.
constexpr size_t kGpsFixTypeOffset = 0;
constexpr size_t kGpsLatitudeOffset = 96;
constexpr size_t kGpsLongitudeOffset = 104;
constexpr size_t kGpsSpeedOffset = 112;
constexpr size_t kGpsThirdAngleOffset = 124;

// One record's payload made from an item.
struct TelemetryItem {
    uint16_t type = 0; // kRecordGSensor or kRecordGps
    std::vector<uint8_t> payload;
};

struct DataPacketContents {
    std::vector<TelemetryItem> items;     // in packet order
    std::vector<TelemetrySample> samples; // every G-sensor sample of the packet
};

// Reads one data packet; the packet's time (sec, usec) stamps the GPS fixes. Items whose counts
// or lengths run past the packet end the packet.
DataPacketContents parseDataPacket(const uint8_t* data, size_t size, GSensorConverter& gsensor,
                                   uint32_t sec, uint32_t usec);

} // namespace korvex
