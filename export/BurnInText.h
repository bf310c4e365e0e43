// What a burned-in overlay says on a picture: the capture date and time in the zone the user
// chose (with its offset, so the picture says which), the speed in the user's unit and the
// position.
#pragma once

#include "SamiCaptions.h"

#include <QString>
#include <QTimeZone>

#include <cstdint>

namespace korvex {

enum class SpeedUnit { Kmh, Mph };

// "52 km/h" or "32 mph".
QString speedText(int32_t kmh, SpeedUnit unit);

struct BurnInOptions {
    bool dateTime = false;
    bool speed = false;
    bool location = false;
    SpeedUnit unit = SpeedUnit::Kmh;
    QTimeZone zone = QTimeZone::systemTimeZone(); // the zone dates and times are shown in
    int quality = 20;                             // x264 constant rate factor, 0 (lossless) to 51
    QString preset = QStringLiteral("veryfast");  // x264 speed preset

    bool any() const { return dateTime || speed || location; }
};

// "2026-12-11 23:40:05 UTC+09:00", "52 km/h" and "N 37.55000 E 126.97000", one line each, for
// the fields asked for;
// `utcMs` is the picture's capture time in UTC.
QString overlayText(int64_t utcMs, const CaptionTelemetry& telemetry, const BurnInOptions& options);

} // namespace korvex
