/*
 * Implements the telemetry command: writes a GPS route as CSV, GPX, KML or JSON for either one
 * catalogue entry or one trip. For a trip the route comes from collectTripRoute. For an entry, the
 * entry is loaded forward and its GPS records are decoded into a route, with the reader's G-sensor
 * samples attached; an event marker is added when the entry is an event recording. Both paths name
 * the route after the file name of the media path.
 */
#include "TelemetryCommand.h"

#include "CardTimeZone.h"
#include "CommandLine.h"
#include "EntryRecords.h"
#include "EventItems.h"
#include "MediaArgument.h"
#include "RouteCollector.h"
#include "RouteWriters.h"
#include "TripRoute.h"
#include "Trips.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QTextStream>

namespace korvex::cli {

namespace {

// GPS fixes of the loaded entry, decoded as the viewer's read thread decodes them.
Route entryRoute(Reader& reader, const RecorderClock& clock) {
    RouteCollector collector(reader.mediaKind(), clock);
    // Passes false for backward so records are walked forward, and only GPS records reach the
    // collector.
    forEachLoadedRecord(reader, false, [&](const RecordHeader& h, const uint8_t* p, uint32_t n) {
        if (h.type == kRecordGps)
            collector.add(h, p, n);
    });
    Route route = std::move(collector.route());
    route.gsensor = reader.gsensorSamples();
    return route;
}

// The moment an event recording begins, when entry N is one.
void addEntryEvent(const Reader& reader, const RecorderClock& clock, int entry, Route& route) {
    int64_t start = 0;
    QString label;
    if (reader.mediaKind() == kBankMedia) {
        const std::vector<BankEntry> banks = reader.bankCatalogue();
        // An entry outside the catalogue, or one not flagged as an event, adds no marker.
        if (entry >= int(banks.size()) || banks[size_t(entry)].eventFlag == 0)
            return;
        start = banks[size_t(entry)].startTime;
        label = eventLabel(kEventBank);
    } else {
        const std::vector<RecordingDescriptor> recordings = reader.recordingCatalogue();
        if (entry >= int(recordings.size()) || recordings[size_t(entry)].recordingClass == 0)
            return;
        const RecordingDescriptor& r = recordings[size_t(entry)];
        start = r.startEpoch();
        label = eventLabel(r.parking != 0 ? kEventParking : kEventDriving, &r);
    }
    // start is in seconds and is multiplied by 1000 before utcMs, so 12 becomes 12000; the marker
    // also keeps the unconverted start.
    route.events.push_back({start, clock.utcMs(start * 1000), label});
}

// The trip numbered by --trip; prints the reason when there is none.
std::optional<Trip> tripArgument(const Reader& reader, const QString& text) {
    bool ok = false;
    const int number = text.toInt(&ok);
    const std::vector<Trip> trips = tripsOf(reader);
    // Rejects text that is not a number, negative numbers and numbers past the last trip; the
    // number is used directly as an index into tripsOf.
    if (!ok || number < 0 || size_t(number) >= trips.size()) {
        fail(
            QStringLiteral("trip %1 does not exist: the media has %2 trips (see the trips command)")
                .arg(text)
                .arg(trips.size()));
        return std::nullopt;
    }
    return trips[size_t(number)];
}

void writeRoute(const QString& format, const Route& route, const QJsonObject& extra) {
    QTextStream out(stdout);
    // Any format other than csv, json or kml falls through to GPX; runTelemetry lets only gpx
    // reach that branch.
    if (format == "csv")
        writeRouteCsv(out, route);
    else if (format == "json")
        writeRouteJson(out, route, extra);
    else if (format == "kml")
        writeRouteKml(out, route);
    else
        writeRouteGpx(out, route);
}

} // namespace

int runTelemetry(const QStringList& args) {
    const Arguments a(args, {"--entry", "--trip", "--format", "--password"}, {});
    if (!a.ok())
        return fail(a.error(), 2);
    if (a.positional().size() != 1)
        return fail(QStringLiteral("telemetry takes one PATH"), 2);
    // CSV when --format is absent.
    const QString format = a.value("--format").value_or(QStringLiteral("csv"));
    if (format != "csv" && format != "gpx" && format != "json" && format != "kml")
        return fail(QStringLiteral("--format is csv, gpx, kml or json"), 2);
    Reader reader;
    if (!openMediaArgument(reader, a.positional().first(), a.value("--password")))
        return 1;
    // With --trip, --entry must be absent; the trip branch returns without loading any entry.
    if (a.value("--trip")) {
        if (a.value("--entry"))
            return fail(QStringLiteral("--entry and --trip exclude each other"), 2);
        const std::optional<Trip> trip = tripArgument(reader, *a.value("--trip"));
        if (!trip)
            return 1;
        Route route = collectTripRoute(reader, *trip, nullptr);
        route.name = QStringLiteral("%1 trip %2")
                         .arg(QFileInfo(a.positional().first()).fileName())
                         .arg(trip->number);
        QJsonArray entries;
        for (int e : trip->entries)
            entries.append(e);
        writeRoute(format, route,
                   QJsonObject{{"mediaKind", reader.mediaKind()},
                               {"trip", trip->number},
                               {"entries", entries}});
        return 0;
    }
    const std::optional<int> entry = entryArgument(reader, a.value("--entry"));
    // Giving neither --trip nor --entry is a usage error (2); an --entry that names no entry gives
    // 1.
    if (!entry)
        return a.value("--entry") ? 1 : 2;
    if (!loadEntryForPlayback(reader, *entry, false))
        return 1;

    // Built only after the entry is loaded, and shared by the route decoding and the event marker.
    const RecorderClock clock(reader);
    Route route = entryRoute(reader, clock);
    route.name =
        QStringLiteral("%1 entry %2").arg(QFileInfo(a.positional().first()).fileName()).arg(*entry);
    addEntryEvent(reader, clock, *entry, route);
    writeRoute(format, route, QJsonObject{{"mediaKind", reader.mediaKind()}, {"entry", *entry}});
    return 0;
}

} // namespace korvex::cli
