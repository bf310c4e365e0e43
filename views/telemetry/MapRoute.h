// The route the map draws under the vehicle marker: the GPS fixes of the playing recording or
// trip, in time order, and the moments of its event recordings.
#pragma once

#include <QGeoCoordinate>
#include <QString>

#include <cstdint>
#include <vector>

namespace korvex {

struct MapRoutePoint {
    double latitude = 0;
    double longitude = 0;
    int64_t timeMs = 0; // the recorder's clock, as playback seeks by it
};

struct MapRouteEvent {
    MapRoutePoint at;
    QString label; // the event list's label
};

struct MapRoute {
    std::vector<MapRoutePoint> points;
    std::vector<MapRouteEvent> events;

    bool empty() const { return points.empty(); }
};

// The route point nearest to `at` that lies within `toleranceMetres` of it; -1 when none does.
int nearestRoutePoint(const MapRoute& route, const QGeoCoordinate& at, double toleranceMetres);

} // namespace korvex
