// The route as files other programs read: CSV (every fix and G-sensor sample), GPX 1.1 (a track
// of the valid fixes), KML 2.2 (the route as a line, a placemark per event) and JSON.
#pragma once

#include "Route.h"

#include <QJsonObject>
#include <QTextStream>

namespace korvex {

void writeRouteCsv(QTextStream& out, const Route& route);
void writeRouteGpx(QTextStream& out, const Route& route);
void writeRouteKml(QTextStream& out, const Route& route);
// The "gps" and "gsensor" arrays beside the keys of `extra`.
void writeRouteJson(QTextStream& out, const Route& route, QJsonObject extra = {});

} // namespace korvex
