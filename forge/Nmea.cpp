// NMEA sentence formatting with checksums.
#include "Nmea.h"

#include <QDateTime>

#include <cmath>
#include <cstdio>

namespace korvex::forge {
namespace {

// XOR of every body byte (those between $ and *), written as two uppercase hex digits and CRLF; a
// body of "A" gives "*41".
QByteArray withChecksum(const QByteArray& body) {
    uint8_t sum = 0;
    for (char c : body)
        sum ^= uint8_t(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return QByteArray("$") + body + QByteArray(tail);
}

QByteArray utcTime(int64_t timeUs) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(timeUs / 1000, Qt::UTC);
    char buf[16];
    // Hundredths from microseconds: timeUs 1234567 gives (1234567 / 10000) % 100 = 23, printed as
    // ".23".
    std::snprintf(buf, sizeof buf, "%s.%02d", t.toString("HHmmss").toLatin1().constData(),
                  int((timeUs / 10000) % 100));
    return buf;
}

QByteArray position(const DrivePoint& p) {
    char buf[64];
    // Zero-padded widths give ddmm.mmmm for latitude and dddmm.mmmm for longitude, with the
    // hemisphere taken from the sign.
    std::snprintf(buf, sizeof buf, "%09.4f,%c,%010.4f,%c", degreesMinutes(p.latitude),
                  p.latitude < 0 ? 'S' : 'N', degreesMinutes(p.longitude),
                  p.longitude < 0 ? 'W' : 'E');
    return buf;
}

} // namespace

// 37.565 degrees gives 37 * 100 + 0.565 * 60 = 3733.9.
double degreesMinutes(double degrees) {
    const double a = std::abs(degrees);
    const double whole = std::floor(a);
    return whole * 100.0 + (a - whole) * 60.0;
}

QByteArray gprmcSentence(const DrivePoint& p, int64_t timeUs) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(timeUs / 1000, Qt::UTC);
    char tail[64];
    // Speed goes from km/h to knots.
    std::snprintf(tail, sizeof tail, ",%05.1f,%05.1f,%s,,,A", p.speedKmh / 1.852, p.courseDeg,
                  t.toString("ddMMyy").toLatin1().constData());
    return withChecksum(QByteArray("GPRMC,") + utcTime(timeUs) + ",A," + position(p) +
                        QByteArray(tail));
}

QByteArray gpggaSentence(const DrivePoint& p, int64_t timeUs) {
    return withChecksum(QByteArray("GPGGA,") + utcTime(timeUs) + "," + position(p) +
                        ",1,08,0.9,38.2,M,18.5,M,,");
}

} // namespace korvex::forge
