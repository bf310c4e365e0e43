#include "TelemetryCommand.h"

#include "CardTimeZone.h"
#include "CommandLine.h"
#include "EntryRecords.h"
#include "EventItems.h"
#include "MediaArgument.h"
#include "RouteCollector.h"
#include "RouteWriters.h"

#include <QFileInfo>
#include <QTextStream>

namespace korvex::cli {

namespace {

// GPS fixes of the loaded entry, decoded as the viewer's read thread decodes them.
Route entryRoute(Reader& reader, const RecorderClock& clock) {
    RouteCollector collector(reader.mediaKind(), clock);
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
    route.events.push_back({start, clock.utcMs(start * 1000), label});
}

} // namespace

int runTelemetry(const QStringList& args) {
    const Arguments a(args, {"--entry", "--format", "--password"}, {});
    if (!a.ok())
        return fail(a.error(), 2);
    if (a.positional().size() != 1)
        return fail(QStringLiteral("telemetry takes one PATH"), 2);
    const QString format = a.value("--format").value_or(QStringLiteral("csv"));
    if (format != "csv" && format != "gpx" && format != "json" && format != "kml")
        return fail(QStringLiteral("--format is csv, gpx, kml or json"), 2);
    Reader reader;
    if (!openMediaArgument(reader, a.positional().first(), a.value("--password")))
        return 1;
    const std::optional<int> entry = entryArgument(reader, a.value("--entry"));
    if (!entry)
        return a.value("--entry") ? 1 : 2;
    if (!loadEntryForPlayback(reader, *entry, false))
        return 1;

    const RecorderClock clock(reader);
    Route route = entryRoute(reader, clock);
    route.name = QStringLiteral("%1 entry %2")
                     .arg(QFileInfo(a.positional().first()).fileName())
                     .arg(*entry);
    addEntryEvent(reader, clock, *entry, route);
    QTextStream out(stdout);
    if (format == "csv")
        writeRouteCsv(out, route);
    else if (format == "json")
        writeRouteJson(out, route,
                       QJsonObject{{"mediaKind", reader.mediaKind()}, {"entry", *entry}});
    else if (format == "kml")
        writeRouteKml(out, route);
    else
        writeRouteGpx(out, route);
    return 0;
}

} // namespace korvex::cli
