/*
 * Builds the overlay text for one picture: the date and time in the chosen zone with its UTC
 * offset, the speed in the chosen unit and the position. Each enabled field goes on its own line.
 */
#include "BurnInText.h"

#include <QDateTime>
#include <QStringList>

#include <cmath>

namespace korvex {

namespace {

constexpr double kKmPerMile = 1.609344;

QString zoneOffsetText(const QDateTime& at) {
    // The offset at that instant is used, so daylight saving shows. For example, -34200 s gives
    // 570 minutes, written UTC-09:30.
    const int seconds = at.offsetFromUtc();
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("UTC%1%2:%3")
        .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Gives the hemisphere letter and the absolute value with five decimals, zero-padded to a width of
// 8 for latitude or 9 for longitude.
QString coordinate(double value, char positive, char negative, int width) {
    return QStringLiteral("%1 %2")
        .arg(QLatin1Char(value < 0 ? negative : positive))
        .arg(std::fabs(value), width, 'f', 5, QLatin1Char('0'));
}

} // namespace

QString speedText(int32_t kmh, SpeedUnit unit) {
    if (unit == SpeedUnit::Mph)
        return QStringLiteral("%1 mph").arg(std::lround(kmh / kKmPerMile));
    return QStringLiteral("%1 km/h").arg(kmh);
}

QString overlayText(int64_t utcMs, const CaptionTelemetry& telemetry,
                    const BurnInOptions& options) {
    QStringList parts;
    if (options.dateTime) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(utcMs, options.zone);
        parts << at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + zoneOffsetText(at);
    }
    if (options.speed)
        parts << speedText(telemetry.speedKmh, options.unit);
    if (options.location)
        parts << coordinate(telemetry.latitude, 'N', 'S', 8) + QLatin1Char(' ') +
                     coordinate(telemetry.longitude, 'E', 'W', 9);
    return parts.join(QLatin1Char('\n'));
}

} // namespace korvex
