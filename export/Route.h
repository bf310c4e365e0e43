// A stretch of the vehicle's telemetry: the GPS fixes in record order, the G-sensor samples and
// the moments of event recordings, as the route writers (RouteWriters.h) put them into files.
#pragma once

#include "CardTimeZone.h"
#include "RecordFormat.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace korvex {

struct RoutePoint {
    uint32_t sec = 0; // time of the record the fix came with (the recorder's clock)
    uint32_t usec = 0;
    GpsFix fix{};
    int64_t utcMs = 0;
    bool ownTime = false; // utcMs is the fix's own time, not the recorder's clock

    int64_t recordMs() const { return int64_t(sec) * 1000 + usec / 1000; }
    bool valid() const { return fix.status == 'A'; }
};

// Where an event recording (impact, sudden stop, ...) lies on the route.
struct RouteEvent {
    int64_t sec = 0; // the recorder's clock, as the catalogue gives a recording's start
    int64_t utcMs = 0;
    QString label; // the event list's label ("Event", "DE(I----O-)", ...)
};

struct Route {
    QString name;
    CardTimeZone zone; // the zone the recorder's clock is read in
    std::vector<RoutePoint> points; // every decoded fix, valid or not
    std::vector<TelemetrySample> gsensor;
    std::vector<RouteEvent> events;

    int validPoints() const;
};

} // namespace korvex
