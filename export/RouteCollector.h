// Gathers a route from the records of a bank or recording: GPS records decoded as playback
// decodes them ("$GPRMC" text on bank media, stored fixes on per-recording media) and G-sensor
// records split into their samples.
#pragma once

#include "CardTimeZone.h"
#include "CatalogueTypes.h"
#include "Route.h"
#include "Telemetry.h"

#include <functional>
#include <optional>

namespace korvex {

class Reader;

class RouteCollector {
public:
    // `clock` turns record times into UTC for fixes that carry no time of their own.
    RouteCollector(int mediaKind, const RecorderClock& clock)
        : storedFixes_(mediaKind == kRecordingMedia), clock_(clock) {
        route_.zone = clock.zone();
    }

    // Takes GPS and G-sensor records; every other record is ignored.
    void add(const RecordHeader& header, const uint8_t* payload, uint32_t size);
    // A sentence may continue in the next record of the same unit, never in another unit's.
    void startUnit() {
        carry_.clear();
        previousGpsMs_.reset();
    }

    Route& route() { return route_; }

private:
    void addGps(const RecordHeader& header, const uint8_t* payload, uint32_t size);

    bool storedFixes_;
    RecorderClock clock_;
    NmeaCarry carry_;
    std::optional<int64_t> previousGpsMs_; // time of the last GPS record of the unit
    Route route_;
};

// The route of [start, end] (seconds since 1970, both ends included) of the opened media, read
// through the store's export cursor, with a RouteEvent for each event recording the range
// touches; UTC times follow the card's time zone (CardTimeZone.h). `stop` is asked once per record;
// a stop leaves the route read so far. Must not run while an export uses the same store.
Route collectRoute(Reader& store, int64_t start, int64_t end, const std::function<bool()>& stop);

} // namespace korvex
