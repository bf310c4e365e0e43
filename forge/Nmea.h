// NMEA 0183 sentences of the recorder's GPS receiver.
#pragma once

#include "DriveRoute.h"

#include <QByteArray>

#include <cstdint>

namespace korvex::forge {

// "$GPRMC,hhmmss.ss,A,ddmm.mmmm,N,dddmm.mmmm,E,knots,course,ddmmyy,,,A*hh\r\n" (UTC time).
QByteArray gprmcSentence(const DrivePoint& p, int64_t timeUs);
// "$GPGGA,..." with fix quality 1 and eight satellites.
QByteArray gpggaSentence(const DrivePoint& p, int64_t timeUs);

// ddmm.mmmm form of an angle in degrees (sign dropped).
double degreesMinutes(double degrees);

} // namespace korvex::forge
