/*
 * Reads a trip's entries one by one through the store's export cursor and feeds every record to a
 * RouteCollector. It then reduces the collected fixes to one per second and sorts the events by
 * time. The distance and top-speed helpers work on such a list and skip invalid fixes.
 */
#include "TripRoute.h"

#include "EventItems.h"
#include "Reader.h"
#include "RouteCollector.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace korvex {

namespace {

constexpr double kEarthRadiusKm = 6371.0088;

// Haversine distance on a sphere of kEarthRadiusKm; the min keeps asin's argument within its
// domain when rounding pushes sqrt(h) just past 1.
double greatCircleKm(const GpsFix& a, const GpsFix& b) {
    constexpr double rad = M_PI / 180.0;
    const double la1 = a.latitude * rad, la2 = b.latitude * rad;
    const double dla = la2 - la1, dlo = (b.longitude - a.longitude) * rad;
    const double h = std::sin(dla / 2) * std::sin(dla / 2) +
                     std::cos(la1) * std::cos(la2) * std::sin(dlo / 2) * std::sin(dlo / 2);
    return 2 * kEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(h)));
}

// Floors negative times too, where plain division would round toward zero: -1 ms gives -1 and
// -1001 ms gives -2.
int64_t floorSecond(int64_t ms) {
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

} // namespace

std::vector<RoutePoint> oneFixPerSecond(const std::vector<RoutePoint>& points) {
    std::map<int64_t, RoutePoint> bySecond;
    for (const RoutePoint& p : points) {
        // emplace keeps the first point of each second, and a later one replaces it only when it
        // is valid and the kept one is not. An invalid fix at 10.2 s followed by valid ones at
        // 10.5 s and 10.8 s keeps the one at 10.5 s.
        const auto [at, inserted] = bySecond.emplace(floorSecond(p.utcMs), p);
        if (!inserted && !at->second.valid() && p.valid())
            at->second = p;
    }
    std::vector<RoutePoint> out;
    out.reserve(bySecond.size());
    for (auto& [second, p] : bySecond)
        out.push_back(p);
    return out;
}

double routeDistanceKm(const std::vector<RoutePoint>& points) {
    double km = 0;
    const RoutePoint* last = nullptr;
    for (const RoutePoint& p : points) {
        // Invalid points are skipped without breaking the chain, so the distance runs straight
        // from the last valid fix to the next.
        if (!p.valid())
            continue;
        if (last != nullptr)
            km += greatCircleKm(last->fix, p.fix);
        last = &p;
    }
    return km;
}

int routeMaxSpeedKmh(const std::vector<RoutePoint>& points) {
    // Speeds are truncated to whole km/h.
    int top = 0;
    for (const RoutePoint& p : points)
        if (p.valid())
            top = std::max(top, int(p.fix.speedKmh));
    return top;
}

Route collectTripRoute(Reader& store, const Trip& trip, const std::function<bool()>& stop) {
    const int kind = store.mediaKind();
    const RecorderClock clock(store);
    RouteCollector collector(kind, clock);
    const std::vector<BankEntry> banks = store.bankCatalogue();
    const std::vector<RecordingDescriptor> recordings = store.recordingCatalogue();
    Route& route = collector.route();

    std::vector<uint8_t> frame(5 * 1024 * 1024);
    bool first = true;
    int64_t previousEnd = 0;
    for (const int entry : trip.entries) {
        if (stop && stop())
            break;
        int64_t start = 0, end = 0;
        int loaded = -1;
        if (kind == kBankMedia) {
            // An out-of-range entry is skipped before it touches first or previousEnd, so it
            // neither opens nor continues a unit.
            if (entry < 0 || size_t(entry) >= banks.size())
                continue;
            const BankEntry& b = banks[size_t(entry)];
            start = b.startTime;
            end = b.endTime;
            // The event comes from the catalogue before loading, so it stays on the route even if
            // the load fails; start is in seconds and utcMs takes milliseconds.
            if (b.eventFlag != 0)
                route.events.push_back({start, clock.utcMs(start * 1000), eventLabel(kEventBank)});
            loaded = store.loadBankForExport(b, !first) == 0 ? 0 : -1;
        } else {
            if (entry < 0 || size_t(entry) >= recordings.size())
                continue;
            const RecordingDescriptor& r = recordings[size_t(entry)];
            start = r.startEpoch();
            end = r.endEpoch();
            if (r.recordingClass != 0)
                route.events.push_back(
                    {start, clock.utcMs(start * 1000),
                     eventLabel(r.parking != 0 ? kEventParking : kEventDriving, &r)});
            loaded = store.loadRecordingForExport(entry, r, !first) >= 1 ? 0 : -1;
        }
        // A sentence only runs on into an entry that follows without a pause.
        if (first || start > previousEnd + 1)
            collector.startUnit();
        first = false;
        // previousEnd keeps the latest end seen, so an entry inside a longer earlier one cannot
        // pull it back. With previousEnd at 100, an entry starting at 101 continues the unit and
        // one starting at 102 opens a new one.
        previousEnd = std::max(previousEnd, end);
        if (loaded != 0)
            continue;
        RecordHeader header{};
        uint32_t size = 0;
        // The 5 MiB frame is reused for every record, and a return of 0 ends the entry. A stop
        // leaves only this loop, and the outer loop ends at its next check.
        while ((size = store.readNextExportRecord(frame.data(), frame.size(), &header)) > 0) {
            if (stop && stop())
                break;
            collector.add(header, frame.data(), size);
        }
    }
    // route refers to collector.route(), so the dedup and the sort apply to the route that is
    // returned.
    route.points = oneFixPerSecond(route.points);
    std::sort(route.events.begin(), route.events.end(),
              [](const RouteEvent& a, const RouteEvent& b) { return a.utcMs < b.utcMs; });
    return std::move(collector.route());
}

} // namespace korvex
