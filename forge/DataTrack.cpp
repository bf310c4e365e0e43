// Telemetry packets of per-recording media from the simulated drive.
#include "DataTrack.h"

#include "DriveRoute.h"
#include "ForgeInternal.h"
#include "Nmea.h"
#include "SensorModel.h"

#include <algorithm>

namespace korvex::forge {
using detail::put;

namespace {

// Builds the 32-byte item header; bytes 12 to 15 and 24 to 31 stay zero.
QByteArray itemHeader(int kind, int length, int count, int64_t timeMs) {
    QByteArray h(kDataItemHeader, '\0');
    put<uint32_t>(h, 0, uint32_t(kind));
    put<uint32_t>(h, 4, uint32_t(length));
    put<uint32_t>(h, 8, uint32_t(count));
    put<uint64_t>(h, 16, uint64_t(timeMs));
    return h;
}

QByteArray gpsItem(int64_t timeMs) {
    const DrivePoint p = drivePointAt(timeMs * 1000);
    QByteArray r(kGpsReadingSize, '\0');
    put<int32_t>(r, 0, 3); // 3D fix
    put<int32_t>(r, 4, 9);
    put<uint64_t>(r, 8, uint64_t(timeMs));
    put<double>(r, 96, degreesMinutes(p.latitude));
    put<double>(r, 104, degreesMinutes(p.longitude));
    put<double>(r, 112, p.speedKmh / 1.852);
    r[120] = p.latitude < 0 ? 'S' : 'N';
    r[121] = p.longitude < 0 ? 'W' : 'E';
    put<double>(r, 124, degreesMinutes(p.courseDeg));
    put<float>(r, 132, 38.2f);
    return itemHeader(kItemGps, kGpsReadingSize, 1, timeMs) + r;
}

// Offsets axis counts from the rest value and clamps to 0..65535: -600 counts gives 0.
uint16_t raw(int counts) {
    return uint16_t(std::clamp(kGsensorRawRest + counts, 0, 65535));
}

QByteArray gsensorItem(int64_t timeMs, int second, int64_t impactMs) {
    QByteArray readings;
    for (int i = 0; i < kGsensorReadingsPerPacket; ++i) {
        // Readings are 50 ms apart. Sequence numbers continue across packets: the first reading of
        // second 3 is 60.
        const int64_t t = timeMs + i * 1000 / kGsensorReadingsPerPacket;
        const AxisCounts a = gsensorAt(t * 1000, impactMs < 0 ? -1 : impactMs * 1000);
        QByteArray r(kGsensorReadingSize, '\0');
        put<uint64_t>(r, 0, uint64_t(t));
        put<uint32_t>(r, 8, uint32_t(second * kGsensorReadingsPerPacket + i));
        put<uint16_t>(r, 12, raw(a.x));
        put<uint16_t>(r, 14, raw(a.y));
        put<uint16_t>(r, 16, raw(a.z));
        readings += r;
    }
    return itemHeader(kItemGsensor, readings.size(), kGsensorReadingsPerPacket, timeMs) + readings;
}

} // namespace

// The packet header holds the total length including its own 12 bytes, an item count of 2, and the
// second. The GPS item and then the G-sensor item follow, both stamped startMs + second * 1000.
QByteArray telemetryPacket(int64_t startMs, int second, int64_t impactMs) {
    const int64_t timeMs = startMs + int64_t(second) * 1000;
    const QByteArray items = gpsItem(timeMs) + gsensorItem(timeMs, second, impactMs);
    QByteArray packet(kDataPacketHeader, '\0');
    put<uint32_t>(packet, 0, uint32_t(kDataPacketHeader + items.size()));
    put<uint32_t>(packet, 4, 2); // items
    put<uint32_t>(packet, 8, uint32_t(second));
    return packet + items;
}

} // namespace korvex::forge
