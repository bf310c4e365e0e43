// Drive simulation: the car accelerates towards each road's limit, brakes for turns and red
// lights and waits at the lights; sampled every 100 ms over one loop.
#include "DriveRoute.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace korvex::forge {
namespace {

struct Waypoint {
    double lat, lon;
    double limitKmh; // speed limit of the road from this waypoint to the next
    bool redLight;   // the car stops at the next waypoint
};

// Loop order; the last waypoint leads back to the first.
const Waypoint kRoute[] = {
    {37.56635, 126.97794, 50, false}, // City Hall, south on Sejong-daero
    {37.55995, 126.97530, 50, true},  // Sungnyemun
    {37.55540, 126.97230, 60, false}, // Seoul Station, south on Hangang-daero
    {37.54150, 126.97150, 60, true},  // Namyeong
    {37.53480, 126.97370, 50, false}, // Samgakji
    {37.52950, 126.96860, 90, false}, // onto the riverside expressway eastwards
    {37.52640, 126.98450, 90, false}, {37.52420, 127.00300, 70, false}, // towards Hannam
    {37.52700, 127.01200, 60, true}, // Hannam, north on Hannam-daero
    {37.53950, 127.00500, 70, false}, {37.54700, 126.99600, 70, false}, // Namsan tunnel 1
    {37.55650, 126.98650, 50, true},                                    // tunnel exit
    {37.56090, 126.98560, 40, false},                                   // Myeongdong
    {37.56600, 126.98220, 40, true}, // Euljiro 1-ga, west to City Hall
};
constexpr int kWaypoints = int(sizeof kRoute / sizeof kRoute[0]);
constexpr double kStep = 0.1;        // s between samples
constexpr double kAccel = 1.6;       // m/s^2
constexpr double kBrake = 2.2;       // m/s^2
constexpr double kRedLightWait = 12; // s
constexpr double kTurnSpeed = 18 / 3.6;
constexpr double kMetresPerDegLat = 110540.0;

double metresPerDegLon(double lat) {
    return 111320.0 * std::cos(lat * M_PI / 180.0);
}

double bearing(const Waypoint& a, const Waypoint& b) {
    const double dx = (b.lon - a.lon) * metresPerDegLon(a.lat);
    const double dy = (b.lat - a.lat) * kMetresPerDegLat;
    double deg = std::atan2(dx, dy) * 180.0 / M_PI;
    return deg < 0 ? deg + 360.0 : deg;
}

double length(const Waypoint& a, const Waypoint& b) {
    const double dx = (b.lon - a.lon) * metresPerDegLon(a.lat);
    const double dy = (b.lat - a.lat) * kMetresPerDegLat;
    return std::hypot(dx, dy);
}

// Signed change of course at waypoint i (right turns positive).
double turnAt(int i) {
    const Waypoint& prev = kRoute[(i + kWaypoints - 1) % kWaypoints];
    const Waypoint& here = kRoute[i];
    const Waypoint& next = kRoute[(i + 1) % kWaypoints];
    double d = bearing(here, next) - bearing(prev, here);
    while (d > 180)
        d -= 360;
    while (d < -180)
        d += 360;
    return d;
}

std::vector<DrivePoint> simulate() {
    std::vector<DrivePoint> out;
    double v = 0;
    for (int seg = 0; seg < kWaypoints; ++seg) {
        const Waypoint& a = kRoute[seg];
        const Waypoint& b = kRoute[(seg + 1) % kWaypoints];
        const double len = length(a, b);
        const double limit = a.limitKmh / 3.6;
        const double turn = turnAt((seg + 1) % kWaypoints);
        const double endSpeed = a.redLight            ? 0.0
                                : std::abs(turn) > 30 ? kTurnSpeed
                                                      : std::min(limit, b.limitKmh / 3.6);
        const double course = bearing(a, b);
        double d = 0;
        while (d < len) {
            const double left = len - d;
            double target = std::min(limit, std::sqrt(endSpeed * endSpeed + 2 * kBrake * left));
            target = std::max(target, std::min(1.0, limit)); // creep up to the stop line
            const double before = v;
            v = v < target ? std::min(target, v + kAccel * kStep)
                           : std::max(target, v - kBrake * kStep);
            d += v * kStep;
            if (left < 0.3 && endSpeed == 0.0)
                d = len;
            const double f = std::min(1.0, d / len);
            DrivePoint p;
            p.latitude = a.lat + (b.lat - a.lat) * f;
            p.longitude = a.lon + (b.lon - a.lon) * f;
            p.speedKmh = v * 3.6;
            p.courseDeg = course;
            p.longitudinalAccel = (v - before) / kStep;
            // The car turns along an arc of some length around each waypoint; the faster it goes,
            // the longer the arc.
            const double arc = std::max(20.0, v * 4);
            const double nearTurn = len - d < arc / 2 ? turn : (d < arc / 2 ? turnAt(seg) : 0.0);
            p.lateralAccel = v * v * (nearTurn * M_PI / 180.0) / arc;
            out.push_back(p);
        }
        if (endSpeed == 0.0) {
            v = 0;
            DrivePoint wait;
            wait.latitude = b.lat;
            wait.longitude = b.lon;
            wait.courseDeg = course;
            for (int k = 0; k < int(kRedLightWait / kStep); ++k)
                out.push_back(wait);
        }
    }
    return out;
}

const std::vector<DrivePoint>& loop() {
    static const std::vector<DrivePoint> samples = simulate();
    return samples;
}

} // namespace

double driveLoopSeconds() {
    return double(loop().size()) * kStep;
}

DrivePoint drivePointAt(int64_t timeUs) {
    const auto& samples = loop();
    const int64_t steps = int64_t(samples.size());
    const int64_t step = timeUs / int64_t(kStep * 1e6);
    return samples[size_t(((step % steps) + steps) % steps)];
}

} // namespace korvex::forge
