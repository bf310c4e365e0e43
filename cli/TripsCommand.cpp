/*
 * Implements the trips command, which opens the media, splits its catalogue into trips, measures
 * each trip's GPS route and prints one row or JSON object per trip. Every trip is read and
 * measured into a TripLine before anything is printed. The recorder clock converts each trip's
 * start and end into UTC, and those are then shown in the card's zone with its offset.
 */
#include "TripsCommand.h"

#include "CardTimeZone.h"
#include "CommandLine.h"
#include "MediaArgument.h"
#include "Reader.h"
#include "TripRoute.h"
#include "Trips.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cmath>

namespace korvex::cli {

namespace {

// One output row per trip. start and end are already formatted, and trip keeps the raw
// recorder-clock seconds for the epoch fields of the JSON output.
struct TripLine {
    Trip trip;
    QString start; // ISO 8601 with the zone's offset
    QString end;
    double distanceKm = 0;
    int maxSpeedKmh = 0;
    // Number of valid GPS fixes on the trip's route.
    int fixes = 0;
};

// Shows a UTC instant as wall time in the card's zone. Qt::ISODate appends that zone's offset, so
// the string is unambiguous.
QString isoInZone(int64_t utcMs, const CardTimeZone& zone) {
    return QDateTime::fromMSecsSinceEpoch(utcMs, zone.zone).toString(Qt::ISODate);
}

// The trip's catalogue entry numbers as a JSON array, in the trip's own order.
QJsonArray entriesJson(const Trip& t) {
    QJsonArray entries;
    for (int e : t.entries)
        entries.append(e);
    return entries;
}

} // namespace

int runTrips(const QStringList& args) {
    // --password is read with value() and --json is only tested with has(). Status 2 marks bad
    // usage, as the usage text lists.
    const Arguments a(args, {"--password"}, {"--json"});
    if (!a.ok())
        return fail(a.error(), 2);
    if (a.positional().size() != 1)
        return fail(QStringLiteral("trips takes one PATH"), 2);
    Reader reader;
    // Status 1 means the media could not be opened.
    if (!openMediaArgument(reader, a.positional().first(), a.value("--password")))
        return 1;

    const RecorderClock clock(reader);
    std::vector<TripLine> lines;
    // Each trip gets a line even when its route has no fixes.
    for (const Trip& trip : tripsOf(reader)) {
        const Route route = collectTripRoute(reader, trip, nullptr);
        TripLine line;
        line.trip = trip;
        // trip.start is in seconds and utcMs takes milliseconds, hence the factor 1000.
        line.start = isoInZone(clock.utcMs(trip.start * 1000), clock.zone());
        line.end = isoInZone(clock.utcMs(trip.end * 1000), clock.zone());
        line.distanceKm = routeDistanceKm(route.points);
        line.maxSpeedKmh = routeMaxSpeedKmh(route.points);
        line.fixes = route.validPoints();
        lines.push_back(line);
    }

    QTextStream out(stdout);
    if (a.has("--json")) {
        QJsonArray trips;
        for (const TripLine& l : lines)
            trips.append(QJsonObject{
                {"trip", l.trip.number},
                {"start", l.start},
                {"end", l.end},
                {"startEpoch", qint64(l.trip.start)},
                {"endEpoch", qint64(l.trip.end)},
                {"entries", entriesJson(l.trip)},
                {"distanceKm", std::round(l.distanceKm * 1000) / 1000},
                {"maxSpeedKmh", l.maxSpeedKmh},
                {"fixes", l.fixes},
                {"zone", clock.zone().description()},
            });
        out << QJsonDocument(trips).toJson(QJsonDocument::Indented);
        return 0;
    }
    // Printed once as a header line, while the JSON output repeats the zone in every object.
    out << "Times in " << clock.zone().description() << "\n";
    // A negative width left-aligns, so the start and end columns pad the ISO strings on the right.
    // The header uses the same format as the rows so the columns line up.
    out << QString("%1  %2  %3  %4  %5  %6\n")
               .arg("Trip", 4)
               .arg("Start", -25)
               .arg("End", -25)
               .arg("km", 8)
               .arg("max km/h", 8)
               .arg("Entries");
    for (const TripLine& l : lines) {
        QStringList entries;
        for (int e : l.trip.entries)
            entries << QString::number(e);
        out << QString("%1  %2  %3  %4  %5  %6\n")
                   .arg(l.trip.number, 4)
                   .arg(l.start, -25)
                   .arg(l.end, -25)
                   .arg(l.distanceKm, 8, 'f', 2)
                   .arg(l.maxSpeedKmh, 8)
                   .arg(entries.join(','));
    }
    return 0;
}

} // namespace korvex::cli
