/*
 * Formats the frame read-out and the coordinate texts shown beside playback, and rounds
 * coordinates through that text.
 */
#include "TelemetryText.h"

#include <QDateTime>

namespace korvex {

QString frameInfoText(int64_t seconds, uint32_t microseconds, int volume, float zoom) {
    return frameInfoText(QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime), microseconds,
                         volume, zoom);
}

QString frameInfoText(const QDateTime& shown, uint32_t microseconds, int volume, float zoom) {
    const QString time = shown.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    // The microsecond part is zero-padded to six digits and the volume to three.
    return QString::asprintf("%s %06d    Vol : %03d    Zoom : %.1f", qUtf8Printable(time),
                             static_cast<int>(microseconds), volume, static_cast<double>(zoom));
}

QString coordinateText(double value) {
    // %e prints six digits after the point, so 37.4350678 becomes 3.743507e+01.
    return QString::asprintf("%e", value);
}

double roundedCoordinate(double value) {
    // QString parses in the C locale whatever the user's locale says about decimal commas.
    return static_cast<double>(coordinateText(value).toFloat());
}

} // namespace korvex
