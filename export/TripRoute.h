// The route of a whole trip: every entry of it read through the store's export cursor and its
// fixes laid out as one track, one fix per second at the fix's own time.
#pragma once

#include "Route.h"
#include "Trips.h"

#include <functional>

namespace korvex {

class Reader;

// Reads the trip's entries in time order. A GPS sentence cut at the end of one entry continues
// in the next when that one follows without a pause. Fixes that repeat a second already on the
// track (an event recording beside the drive's own file) are dropped, the valid one kept; the
// track is in time order. `stop` is asked once per record. Must not run while an export uses the
// same store.
Route collectTripRoute(Reader& store, const Trip& trip, const std::function<bool()>& stop);

// One fix per second of UTC time, in time order: the first valid fix of each second, else the
// first fix of it.
std::vector<RoutePoint> oneFixPerSecond(const std::vector<RoutePoint>& points);

// Distance along the valid fixes (great circle between consecutive ones), in kilometres.
double routeDistanceKm(const std::vector<RoutePoint>& points);
// The highest speed a valid fix reports, in km/h; 0 without any.
int routeMaxSpeedKmh(const std::vector<RoutePoint>& points);

} // namespace korvex
