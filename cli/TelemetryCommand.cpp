#include "TelemetryCommand.h"

#include "CardTimeZone.h"
#include "CommandLine.h"
#include "EntryRecords.h"
#include "MediaArgument.h"
#include "Telemetry.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstring>
#include <vector>

namespace korvex::cli {

namespace {

struct TimedFix {
    uint32_t sec = 0; // time of the record the fix came with (the recorder's clock)
    uint32_t usec = 0;
    GpsFix fix{};
    int64_t utcMs = 0;
    bool ownTime = false; // utcMs is the fix's own time, not the recorder's clock
};

int64_t millisecondsOf(uint32_t sec, uint32_t usec) {
    return int64_t(sec) * 1000 + usec / 1000;
}

// A fix carries a time of its own when the receiver's time is in it; one that only repeats the
// record's time says nothing the recorder's clock does not.
void stampUtc(TimedFix& t, const RecorderClock& clock) {
    const int64_t recordMs = millisecondsOf(t.sec, t.usec);
    const int64_t fixMs = millisecondsOf(t.fix.sec, t.fix.usec);
    t.ownTime = t.fix.sec != 0 && fixMs != recordMs;
    t.utcMs = t.ownTime ? fixMs : clock.utcMs(recordMs);
}

// GPS fixes of the loaded entry, decoded as the viewer's read thread decodes them.
std::vector<TimedFix> gpsFixes(Reader& reader, const RecorderClock& clock) {
    std::vector<TimedFix> fixes;
    reader.nmeaCarry().clear();
    const bool stored = reader.mediaKind() == kRecordingMedia;
    forEachLoadedRecord(reader, false, [&](const RecordHeader& h, const uint8_t* p, uint32_t n) {
        if (h.type != kRecordGps)
            return;
        TimedFix t{h.sec, h.usec, {}, 0, false};
        if (stored) {
            if (n < sizeof(GpsFix))
                return;
            std::memcpy(&t.fix, p, sizeof(GpsFix));
            normaliseStoredFix(reinterpret_cast<uint8_t*>(&t.fix), sizeof(GpsFix));
        } else {
            t.fix = parseGprmc(reader.nmeaCarry(), reinterpret_cast<const char*>(p), n);
            if (t.fix.status == 0)
                return; // no complete sentence yet
        }
        stampUtc(t, clock);
        fixes.push_back(t);
    });
    return fixes;
}

QString statusText(uint32_t status) {
    return status >= 0x20 && status < 0x7F ? QString(QChar(char(status))) : QString::number(status);
}

// The recorder's clock as the viewer shows it.
QString localTime(const TimedFix& t) {
    return QDateTime::fromMSecsSinceEpoch(millisecondsOf(t.sec, t.usec), Qt::LocalTime)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString utcText(const TimedFix& t) {
    return QDateTime::fromMSecsSinceEpoch(t.utcMs, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Where the UTC time of a fix came from, in the words the outputs use.
QString utcSource(const TimedFix& t, const CardTimeZone& zone) {
    if (t.ownTime)
        return QStringLiteral("GPS");
    return QStringLiteral("recorder clock in %1").arg(zone.description());
}

QString number(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}

// Times of the "time" column are the recorder's clock as the viewer shows it; "utc" is UTC
// whatever the computer's zone, and "utc_source" says where it came from.
void printCsv(QTextStream& out, const std::vector<TimedFix>& fixes,
              const std::vector<TelemetrySample>& samples, const CardTimeZone& zone) {
    out << "kind,time,status,latitude,longitude,course,speed_kmh,sample_seconds,x,y,z,utc,"
           "utc_source\n";
    for (const TimedFix& t : fixes)
        out << "gps," << localTime(t) << ',' << statusText(t.fix.status) << ','
            << number(t.fix.latitude, 6) << ',' << number(t.fix.longitude, 6) << ','
            << number(t.fix.course, 2) << ',' << t.fix.speedKmh << ",,,,," << utcText(t) << ','
            << utcSource(t, zone) << '\n';
    for (const TelemetrySample& s : samples)
        out << "gsensor,,,,,,," << QString::asprintf("%u.%06u", s.sec, s.usec) << ',' << s.x << ','
            << s.y << ',' << s.z << ",,\n";
}

void printJson(QTextStream& out, const Reader& reader, int entry,
               const std::vector<TimedFix>& fixes, const std::vector<TelemetrySample>& samples,
               const CardTimeZone& zone) {
    QJsonArray gps;
    for (const TimedFix& t : fixes)
        gps.append(QJsonObject{{"time", localTime(t)},
                               {"utc", utcText(t)},
                               {"utcSource", utcSource(t, zone)},
                               {"epochMs", qint64(t.utcMs)},
                               {"status", statusText(t.fix.status)},
                               {"latitude", double(t.fix.latitude)},
                               {"longitude", double(t.fix.longitude)},
                               {"course", double(t.fix.course)},
                               {"speedKmh", int(t.fix.speedKmh)}});
    QJsonArray gsensor;
    for (const TelemetrySample& s : samples)
        gsensor.append(QJsonObject{{"seconds", qint64(s.sec)},
                                   {"microseconds", qint64(s.usec)},
                                   {"x", int(s.x)},
                                   {"y", int(s.y)},
                                   {"z", int(s.z)}});
    const QJsonObject zoneJson{
        {"source", zone.source == CardTimeZone::Source::Card ? "card" : "computer"},
        {"label", zone.label}};
    out << QJsonDocument(QJsonObject{{"mediaKind", reader.mediaKind()},
                                     {"entry", entry},
                                     {"timeZone", zoneJson},
                                     {"gps", gps},
                                     {"gsensor", gsensor}})
               .toJson(QJsonDocument::Indented);
}

// A GPX 1.1 track of the valid fixes; each point's description says where its time came from.
void printGpx(QTextStream& out, const QString& name, const std::vector<TimedFix>& fixes,
              const CardTimeZone& zone) {
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<gpx version=\"1.1\" creator=\"korvex-tool\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
        << "  <trk>\n    <name>" << name.toHtmlEscaped() << "</name>\n    <trkseg>\n";
    for (const TimedFix& t : fixes) {
        if (t.fix.status != 'A')
            continue;
        out << "      <trkpt lat=\"" << number(t.fix.latitude, 6) << "\" lon=\""
            << number(t.fix.longitude, 6) << "\">"
            << "<time>" << utcText(t) << "</time>"
            << "<desc>" << t.fix.speedKmh << " km/h, course " << number(t.fix.course, 1)
            << "; time from " << utcSource(t, zone).toHtmlEscaped() << "</desc></trkpt>\n";
    }
    out << "    </trkseg>\n  </trk>\n</gpx>\n";
}

} // namespace

int runTelemetry(const QStringList& args) {
    const Arguments a(args, {"--entry", "--format", "--password"}, {});
    if (!a.ok())
        return fail(a.error(), 2);
    if (a.positional().size() != 1)
        return fail(QStringLiteral("telemetry takes one PATH"), 2);
    const QString format = a.value("--format").value_or(QStringLiteral("csv"));
    if (format != "csv" && format != "gpx" && format != "json")
        return fail(QStringLiteral("--format is csv, gpx or json"), 2);
    Reader reader;
    if (!openMediaArgument(reader, a.positional().first(), a.value("--password")))
        return 1;
    const std::optional<int> entry = entryArgument(reader, a.value("--entry"));
    if (!entry)
        return a.value("--entry") ? 1 : 2;
    if (!loadEntryForPlayback(reader, *entry, false))
        return 1;

    const RecorderClock clock(reader);
    const std::vector<TimedFix> fixes = gpsFixes(reader, clock);
    const std::vector<TelemetrySample> samples = reader.gsensorSamples();
    QTextStream out(stdout);
    if (format == "csv")
        printCsv(out, fixes, samples, clock.zone());
    else if (format == "json")
        printJson(out, reader, *entry, fixes, samples, clock.zone());
    else
        printGpx(out,
                 QStringLiteral("%1 entry %2")
                     .arg(QFileInfo(a.positional().first()).fileName())
                     .arg(*entry),
                 fixes, clock.zone());
    return 0;
}

} // namespace korvex::cli
