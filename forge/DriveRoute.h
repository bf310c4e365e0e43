// A simulated drive on a loop through central Seoul (City Hall, Seoul Station, Hangang-daero,
// the riverside expressway, Hannam-daero, Namsan tunnel, Euljiro): turns, traffic lights, city
// speeds and a stretch at 90 km/h. Positions repeat with the loop's period, so any time of day
// maps to a point on it and consecutive times continue the same drive.
#pragma once

#include <cstdint>

namespace korvex::forge {

struct DrivePoint {
    double latitude = 0;  // degrees, north positive
    double longitude = 0; // degrees, east positive
    double speedKmh = 0;
    double courseDeg = 0;         // true course over ground
    double longitudinalAccel = 0; // m/s^2, positive when speeding up
    double lateralAccel = 0;      // m/s^2, positive in right-hand turns
};

// Where the car is at `timeUs` (UTC microseconds since 1970).
DrivePoint drivePointAt(int64_t timeUs);
// Seconds the car takes for one loop.
double driveLoopSeconds();

} // namespace korvex::forge
