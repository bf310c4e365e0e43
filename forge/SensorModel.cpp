// G-sensor and sound models of the forge.
#include "SensorModel.h"

#include "DriveRoute.h"

#include <algorithm>
#include <cmath>

namespace korvex::forge {
namespace {

// Deterministic noise in [-1, 1] for a time.
double noise(int64_t t, uint32_t salt) {
    uint64_t x = uint64_t(t) * 0x9E3779B97F4A7C15ull + salt;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    return double(x % 20001) / 10000.0 - 1.0;
}

} // namespace

AxisCounts gsensorAt(int64_t timeUs, int64_t impactTimeUs) {
    const DrivePoint p = drivePointAt(timeUs);
    // Road vibration grows with speed.
    const double rough = 4 + p.speedKmh / 6;
    double x = p.longitudinalAccel * 100 + rough * noise(timeUs, 1);
    double y = p.lateralAccel * 100 + rough * noise(timeUs, 2);
    double z = rough * 1.5 * noise(timeUs, 3);
    if (impactTimeUs >= 0 && timeUs >= impactTimeUs && timeUs < impactTimeUs + 800000) {
        // A knock from behind: a sharp push forward ringing out within a fraction of a second.
        const double dt = double(timeUs - impactTimeUs) / 1e6;
        const double ring = std::exp(-dt / 0.12) * std::cos(2 * M_PI * 7 * dt);
        x += 1800 * ring;
        y += 700 * ring * std::sin(2 * M_PI * 3 * dt + 0.5);
        z += 500 * ring;
    }
    return {int(std::lround(x)), int(std::lround(y)), int(std::lround(z))};
}

int beepFrequency(int64_t second) {
    return 400 + 100 * int(((second % 6) + 6) % 6);
}

float beepSample(int64_t index, int rate) {
    const int64_t second = index / rate;
    const int64_t within = index - second * rate;
    if (within >= rate * 6 / 10)
        return 0.0f;
    const double t = double(within) / rate;
    // Short fades keep the beep free of clicks.
    const double fade = std::min(1.0, std::min(t, 0.6 - t) / 0.01);
    return float(0.25 * fade * std::sin(2 * M_PI * beepFrequency(second) * t));
}

} // namespace korvex::forge
