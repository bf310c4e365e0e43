/*
 * Walks a telemetry packet item by item from kDataPacketFirstItem. G-sensor items become converted
 * samples, and GPS items become one fix each; the other kinds are stepped over by their own sizes.
 * Every header and reading is copied out with memcpy, so the packet needs no alignment. Each
 * G-sensor item yields a record payload and also appends the same samples to the flat sample list,
 * with the converter called once per reading in packet order. A count or length that runs past the
 * packet ends the walk and keeps what was parsed before it.
 */
#include "DataPacket.h"

#include <QDebug>

#include <cmath>
#include <cstring>
#include <limits>

namespace korvex {

namespace {

enum DataItemKind : uint32_t {
    kItemKind1 = 1,
    kItemGps = 2,
    kItemGSensor = 3,
    kItemKind4 = 4,
};
constexpr size_t kKind1EntrySize = 20;
constexpr size_t kKind1LengthOffset = 16;
constexpr size_t kKind4EntrySize = 19;

double doubleAt(const uint8_t* p) {
    double value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

uint32_t uint32At(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Truncates toward zero and saturates at the int32 range; NaN and infinities give 0. For example,
// 57.9 gives 57 and -3.7 gives -3.
int32_t truncatedSpeed(double knots) {
    if (!std::isfinite(knots))
        return 0;
    const double t = std::trunc(knots);
    if (t <= std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (t >= std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(t);
}

// Copies the raw object bytes of `count` values, so the payload keeps the in-memory layout of T.
template <typename T> std::vector<uint8_t> bytesOf(const T* values, size_t count) {
    const auto* p = reinterpret_cast<const uint8_t*>(values);
    return std::vector<uint8_t>(p, p + count * sizeof(T));
}

GpsFix gpsFixOf(const uint8_t* reading, uint32_t sec, uint32_t usec) {
    GpsFix fix{};
    const uint32_t fixType = uint32At(reading + kGpsFixTypeOffset);
    // Status is 'A' for fix types 2 and 3 and '0' for any other value.
    fix.status = (fixType == 2 || fixType == 3) ? 'A' : '0';
    fix.sec = sec;
    fix.usec = usec;
    fix.latitude = static_cast<float>(doubleAt(reading + kGpsLatitudeOffset));
    fix.longitude = static_cast<float>(doubleAt(reading + kGpsLongitudeOffset));
    fix.course = static_cast<float>(doubleAt(reading + kGpsThirdAngleOffset));
    fix.speedKmh = truncatedSpeed(doubleAt(reading + kGpsSpeedOffset));
    return fix;
}

} // namespace

DataPacketContents parseDataPacket(const uint8_t* data, size_t size, GSensorConverter& gsensor,
                                   uint32_t sec, uint32_t usec) {
    DataPacketContents out;
    if (data == nullptr)
        return out;
    uint64_t pos = kDataPacketFirstItem;
    // An item is only started when its whole 32-byte header fits, so `room` below cannot
    // underflow.
    while (pos < size && size - pos >= kDataItemHeaderSize) {
        DataItemHeader item;
        std::memcpy(&item, data + pos, sizeof item);
        const uint64_t body = pos + kDataItemHeaderSize;
        const uint64_t room = size - body;
        uint64_t next = body;
        switch (item.kind) {
        case kItemGSensor: {
            // A count over the limit leaves `next` at the body, so the walk resumes just after
            // this header.
            if (item.count > kMaxGSensorReadingsPerItem)
                break;
            // The count is widened before multiplying: 5 readings take 100 bytes, so the next item
            // starts at pos + 32 + 100.
            const uint64_t bytes = uint64_t{item.count} * kGSensorReadingSize;
            if (bytes > room) {
                qDebug("G-sensor item of %u readings runs past its %zu-byte packet", item.count,
                       size);
                return out;
            }
            next = body + bytes;
            // An item of no readings adds no record: an empty G-sensor record would carry
            // nothing and its payload pointer would be null.
            if (item.count == 0)
                break;
            std::vector<TelemetrySample> samples;
            samples.reserve(item.count);
            for (uint32_t i = 0; i < item.count; ++i) {
                GSensorReading r;
                std::memcpy(&r, data + body + i * kGSensorReadingSize, sizeof r);
                samples.push_back(gsensor.convert(r.timeMs, r.x, r.y, r.z));
            }
            out.samples.insert(out.samples.end(), samples.begin(), samples.end());
            out.items.push_back({kRecordGSensor, bytesOf(samples.data(), samples.size())});
            break;
        }
        case kItemGps: {
            if (item.length > room) {
                qDebug("GPS item of %u bytes runs past its %zu-byte packet", item.length, size);
                return out;
            }
            // A shorter GPS reading is stepped over without a fix, since the third angle would lie
            // outside it.
            if (item.length >= kGpsReadingMinimumSize) {
                const GpsFix fix = gpsFixOf(data + body, sec, usec);
                out.items.push_back({kRecordGps, bytesOf(&fix, 1)});
            }
            next = body + item.length;
            break;
        }
        case kItemKind4:
            // Nothing is checked against the packet here: a `next` past the end makes the loop
            // condition end the walk.
            next = body + uint64_t{item.count} * kKind4EntrySize;
            break;
        case kItemKind1:
            // Stepping entry by entry stops at the packet end whatever the count claims.
            for (uint32_t i = 0; i < item.count && next < size; ++i) {
                // The 4-byte length at offset 16 must lie inside the packet before it is read.
                if (size - next < kKind1EntrySize)
                    return out;
                next += kKind1EntrySize + uint32At(data + next + kKind1LengthOffset);
            }
            break;
        // Unknown kinds advance by the header alone.
        default:
            break;
        }
        pos = next;
    }
    return out;
}

} // namespace korvex
