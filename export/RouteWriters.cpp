#include "RouteWriters.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace korvex {

namespace {

QString statusText(uint32_t status) {
    return status >= 0x20 && status < 0x7F ? QString(QChar(char(status))) : QString::number(status);
}

// The recorder's clock as the viewer shows it.
QString localTime(int64_t recordMs) {
    return QDateTime::fromMSecsSinceEpoch(recordMs, Qt::LocalTime)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString utcText(int64_t utcMs) {
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Where the UTC time of a fix came from, in the words the outputs use.
QString utcSource(const RoutePoint& p, const CardTimeZone& zone) {
    if (p.ownTime)
        return QStringLiteral("GPS");
    return QStringLiteral("recorder clock in %1").arg(zone.description());
}

QString number(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}

// KML wants longitude first, then latitude, in decimal degrees.
QString kmlCoordinates(const GpsFix& fix) {
    return number(fix.longitude, 6) + QLatin1Char(',') + number(fix.latitude, 6) +
           QStringLiteral(",0");
}

// The valid fix closest in time to `sec` (the recorder's clock): the first at or after it, else
// the last before it.
const RoutePoint* fixAt(const Route& route, int64_t sec) {
    const RoutePoint* before = nullptr;
    for (const RoutePoint& p : route.points) {
        if (!p.valid())
            continue;
        if (int64_t(p.sec) >= sec)
            return &p;
        before = &p;
    }
    return before;
}

} // namespace

// Times of the "time" column are the recorder's clock as the viewer shows it; "utc" is UTC
// whatever the computer's zone, and "utc_source" says where it came from.
void writeRouteCsv(QTextStream& out, const Route& route) {
    out << "kind,time,status,latitude,longitude,course,speed_kmh,sample_seconds,x,y,z,utc,"
           "utc_source\n";
    for (const RoutePoint& p : route.points)
        out << "gps," << localTime(p.recordMs()) << ',' << statusText(p.fix.status) << ','
            << number(p.fix.latitude, 6) << ',' << number(p.fix.longitude, 6) << ','
            << number(p.fix.course, 2) << ',' << p.fix.speedKmh << ",,,,," << utcText(p.utcMs)
            << ',' << utcSource(p, route.zone) << '\n';
    for (const TelemetrySample& s : route.gsensor)
        out << "gsensor,,,,,,," << QString::asprintf("%u.%06u", s.sec, s.usec) << ',' << s.x << ','
            << s.y << ',' << s.z << ",,\n";
}

void writeRouteJson(QTextStream& out, const Route& route, QJsonObject extra) {
    QJsonArray gps;
    for (const RoutePoint& p : route.points)
        gps.append(QJsonObject{{"time", localTime(p.recordMs())},
                               {"utc", utcText(p.utcMs)},
                               {"utcSource", utcSource(p, route.zone)},
                               {"epochMs", qint64(p.utcMs)},
                               {"status", statusText(p.fix.status)},
                               {"latitude", double(p.fix.latitude)},
                               {"longitude", double(p.fix.longitude)},
                               {"course", double(p.fix.course)},
                               {"speedKmh", int(p.fix.speedKmh)}});
    QJsonArray gsensor;
    for (const TelemetrySample& s : route.gsensor)
        gsensor.append(QJsonObject{{"seconds", qint64(s.sec)},
                                   {"microseconds", qint64(s.usec)},
                                   {"x", int(s.x)},
                                   {"y", int(s.y)},
                                   {"z", int(s.z)}});
    extra.insert("timeZone",
                 QJsonObject{{"source",
                              route.zone.source == CardTimeZone::Source::Card ? "card" : "computer"},
                             {"label", route.zone.label}});
    extra.insert("gps", gps);
    extra.insert("gsensor", gsensor);
    out << QJsonDocument(extra).toJson(QJsonDocument::Indented);
}

// A GPX 1.1 track of the valid fixes; each point's description says where its time came from.
void writeRouteGpx(QTextStream& out, const Route& route) {
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<gpx version=\"1.1\" creator=\"korvex-tool\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
        << "  <trk>\n    <name>" << route.name.toHtmlEscaped() << "</name>\n    <trkseg>\n";
    for (const RoutePoint& p : route.points) {
        if (!p.valid())
            continue;
        out << "      <trkpt lat=\"" << number(p.fix.latitude, 6) << "\" lon=\""
            << number(p.fix.longitude, 6) << "\">"
            << "<time>" << utcText(p.utcMs) << "</time>"
            << "<desc>" << p.fix.speedKmh << " km/h, course " << number(p.fix.course, 1)
            << "; time from " << utcSource(p, route.zone).toHtmlEscaped() << "</desc></trkpt>\n";
    }
    out << "    </trkseg>\n  </trk>\n</gpx>\n";
}

// KML 2.2: the valid fixes as one line (a point when there is only one), and a placemark for
// each event at the fix nearest its moment. Times are UTC.
void writeRouteKml(QTextStream& out, const Route& route) {
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
        << "  <Document>\n"
        << "    <name>" << route.name.toHtmlEscaped() << "</name>\n"
        << "    <Style id=\"route\"><LineStyle><color>ff0000ff</color><width>4</width>"
           "</LineStyle></Style>\n"
        << "    <Style id=\"event\"><IconStyle><color>ff00a5ff</color><scale>1.2</scale>"
           "</IconStyle></Style>\n";

    std::vector<const RoutePoint*> valid;
    for (const RoutePoint& p : route.points)
        if (p.valid())
            valid.push_back(&p);
    if (!valid.empty()) {
        out << "    <Placemark>\n"
            << "      <name>Route</name>\n"
            << "      <TimeSpan><begin>" << utcText(valid.front()->utcMs) << "</begin><end>"
            << utcText(valid.back()->utcMs) << "</end></TimeSpan>\n"
            << "      <styleUrl>#route</styleUrl>\n";
        if (valid.size() >= 2) {
            out << "      <LineString>\n        <tessellate>1</tessellate>\n"
                << "        <coordinates>\n";
            for (const RoutePoint* p : valid)
                out << "          " << kmlCoordinates(p->fix) << '\n';
            out << "        </coordinates>\n      </LineString>\n";
        } else {
            out << "      <Point><coordinates>" << kmlCoordinates(valid.front()->fix)
                << "</coordinates></Point>\n";
        }
        out << "    </Placemark>\n";
    }
    for (const RouteEvent& e : route.events) {
        const RoutePoint* at = fixAt(route, e.sec);
        if (at == nullptr)
            continue; // no position anywhere on the route to put it
        out << "    <Placemark>\n"
            << "      <name>" << e.label.toHtmlEscaped() << "</name>\n"
            << "      <description>" << localTime(e.sec * 1000).left(19).toHtmlEscaped() << ", "
            << at->fix.speedKmh << " km/h</description>\n"
            << "      <TimeStamp><when>" << utcText(e.utcMs) << "</when></TimeStamp>\n"
            << "      <styleUrl>#event</styleUrl>\n"
            << "      <Point><coordinates>" << kmlCoordinates(at->fix)
            << "</coordinates></Point>\n"
            << "    </Placemark>\n";
    }
    out << "  </Document>\n</kml>\n";
}

} // namespace korvex
