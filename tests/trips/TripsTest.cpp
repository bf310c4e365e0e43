// Trips: catalogue entries grouped into drives, `korvex-tool trips` and the whole trip's track
// from `korvex-tool telemetry --trip`.
#include "Trips.h"
#include "DriveRoute.h"
#include "TripCardFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using korvex::EntrySpan;
using korvex::groupTrips;
using korvex::Trip;

// Reduces trips to their entry lists so a whole grouping can be compared in one EXPECT.
std::vector<std::vector<int>> entriesOf(const std::vector<Trip>& trips) {
    std::vector<std::vector<int>> out;
    for (const Trip& t : trips)
        out.push_back(t.entries);
    return out;
}

// Two entries join when the gap from the previous end to the next start is at most 60 s: a 60 s
// gap joins, 61 s splits. Trips are numbered in time order, so in the out-of-order case entry 0
// (starting at 500) forms trip 1. The span {100, 5} is treated as ending at 100. Its 40 s gap
// after entry 0 joins it, and the 100 s gap before entry 2 splits there.
TEST(TripGrouping, RunsOfEntriesByTheirPauses) {
    struct Case {
        const char* what;
        std::vector<EntrySpan> spans;
        std::vector<std::vector<int>> trips;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"continuous banks", {{0, 10}, {10, 20}, {20, 30}}, {{0, 1, 2}}},
        {"recordings with 1-2 s pauses", {{0, 60}, {61, 121}, {123, 183}}, {{0, 1, 2}}},
        {"a pause of exactly a minute joins", {{0, 60}, {120, 180}}, {{0, 1}}},
        {"a pause of 61 s splits", {{0, 60}, {121, 180}}, {{0}, {1}}},
        {"five minutes split two trips", {{0, 60}, {60, 120}, {420, 480}}, {{0, 1}, {2}}},
        {"an event inside a drive belongs to it and does not cut it",
         {{0, 600}, {100, 110}, {620, 700}},
         {{0, 1, 2}}},
        {"catalogue out of time order", {{500, 560}, {0, 60}, {60, 120}}, {{1, 2}, {0}}},
        {"an end before the start counts as no time",
         {{0, 60}, {100, 5}, {200, 260}},
         {{0, 1}, {2}}},
    };
    for (const Case& c : cases) {
        const std::vector<Trip> trips = groupTrips(c.spans);
        EXPECT_EQ(entriesOf(trips), c.trips) << c.what;
        for (size_t i = 0; i < trips.size(); ++i)
            EXPECT_EQ(trips[i].number, int(i)) << c.what;
    }
    // The trip's end is the latest end among its entries (700), not the end of whichever entry
    // comes last. tripOfEntry gives -1 for an entry that belongs to no trip.
    const std::vector<Trip> t = groupTrips({{0, 600}, {100, 110}, {620, 700}});
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].start, 0);
    EXPECT_EQ(t[0].end, 700);
    EXPECT_EQ(korvex::tripOfEntry(t, 1), 0);
    EXPECT_EQ(korvex::tripOfEntry(t, 7), -1);
}

struct ToolRun {
    int exit = -1;
    QByteArray out;
    QByteArray err;
};

// KORVEX_TOOL_EXE is the tool's path, supplied when the tests are built. If the process does not
// finish within 300000 ms (five minutes), or never starts, exit stays -1, so every check on the
// exit code fails.
ToolRun tool(const QStringList& args) {
    QProcess p;
    p.start(KORVEX_TOOL_EXE, args);
    ToolRun r;
    if (!p.waitForFinished(300000))
        return r;
    r.exit = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Output that is not a JSON array parses to an empty array, so callers' size checks fail and print
// what was returned.
QJsonArray tripsJson(const QString& root) {
    const ToolRun r = tool({"trips", root, "--json"});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out).array();
}

std::vector<int> intList(const QJsonValue& v) {
    std::vector<int> out;
    for (const QJsonValue& e : v.toArray())
        out.push_back(e.toInt());
    return out;
}

struct TrackPoint {
    double lat = 0, lon = 0;
    int64_t utcSec = 0;
};

// Each "time" element is stamped on the most recent trkpt. A time that comes before any trkpt,
// such as one in the metadata, is skipped. A time that does not parse marks the point with -1, so
// a second-by-second comparison fails.
std::vector<TrackPoint> gpxTrack(const QByteArray& text) {
    std::vector<TrackPoint> points;
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("trkpt")) {
            TrackPoint p;
            p.lat = xml.attributes().value("lat").toDouble();
            p.lon = xml.attributes().value("lon").toDouble();
            points.push_back(p);
        } else if (xml.name() == QLatin1String("time") && !points.empty()) {
            const QDateTime t = QDateTime::fromString(xml.readElementText(), Qt::ISODateWithMs);
            points.back().utcSec = t.isValid() ? t.toSecsSinceEpoch() : -1;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return points;
}

// Each point is where the forge's car was at the point's second.
void expectOnTheDrive(const std::vector<TrackPoint>& track) {
    for (const TrackPoint& p : track) {
        const korvex::forge::DrivePoint d = korvex::forge::drivePointAt(p.utcSec * 1000000);
        EXPECT_NEAR(p.lat, d.latitude, 2e-5) << "at " << p.utcSec;
        EXPECT_NEAR(p.lon, d.longitude, 2e-5) << "at " << p.utcSec;
    }
}

TEST(TripsOnCards, BankMediaTripsAndTheTrackAcrossBanks) {
    QTemporaryDir tmp;
    ASSERT_EQ(korvex::test::writeBankTripCard(tmp.path()), 0);

    const QJsonArray trips = tripsJson(tmp.path());
    ASSERT_EQ(trips.size(), 2) << QJsonDocument(trips).toJson().toStdString();
    const QJsonObject first = trips[0].toObject();
    EXPECT_EQ(first["trip"].toInt(), 0);
    // Entries are ordered by start time: the event bank starts at t+13, before the third bank at
    // t+20.
    EXPECT_EQ(intList(first["entries"]), (std::vector<int>{0, 1, 3, 2}))
        << "by start time, the event bank inside the second bank";
    // Bank times are UTC; the card has no zone setting, so the computer's (Seoul) is used.
    EXPECT_EQ(first["start"].toString(), "2026-12-11T23:40:00+09:00");
    EXPECT_EQ(first["end"].toString(), "2026-12-11T23:40:30+09:00");
    EXPECT_GT(first["distanceKm"].toDouble(), 0.01);
    EXPECT_GT(first["maxSpeedKmh"].toInt(), 0);
    const QJsonObject second = trips[1].toObject();
    EXPECT_EQ(second["trip"].toInt(), 1);
    EXPECT_EQ(intList(second["entries"]), (std::vector<int>{4, 5}));
    // The second trip starts at the fifth bank's start, t+330, which is 5 min 30 s after the first
    // trip's start.
    EXPECT_EQ(second["start"].toString(), "2026-12-11T23:45:30+09:00");

    const ToolRun gpx = tool({"telemetry", tmp.path(), "--trip", "0", "--format", "gpx"});
    ASSERT_EQ(gpx.exit, 0) << gpx.err.toStdString();
    const std::vector<TrackPoint> track = gpxTrack(gpx.out);
    // Every second of the three banks once: the seconds the event bank repeats are not doubled.
    ASSERT_EQ(track.size(), 30u);
    const int64_t t0 = korvex::test::kBankTripStart;
    for (size_t i = 0; i < track.size(); ++i)
        EXPECT_EQ(track[i].utcSec, t0 + int64_t(i)) << "point " << i;
    expectOnTheDrive(track);

    const ToolRun none = tool({"telemetry", tmp.path(), "--trip", "2", "--format", "gpx"});
    // An unknown trip number gives exit code 1, an error message and no output.
    EXPECT_EQ(none.exit, 1);
    EXPECT_TRUE(none.err.contains("trip 2 does not exist")) << none.err.toStdString();
    EXPECT_TRUE(none.out.isEmpty());
    const ToolRun both = tool({"telemetry", tmp.path(), "--trip", "0", "--entry", "0"});
    // Asking for both --trip and --entry gives exit code 2.
    EXPECT_EQ(both.exit, 2);
}

TEST(TripsOnCards, RecordingMediaTripsAndTheTrackAcrossFiles) {
    QTemporaryDir tmp;
    ASSERT_EQ(korvex::test::writeRecordingTripCard(tmp.path()), 0);
    const QDateTime start = korvex::test::recordingTripStart();

    const QJsonArray trips = tripsJson(tmp.path());
    ASSERT_EQ(trips.size(), 2) << QJsonDocument(trips).toJson().toStdString();
    EXPECT_EQ(intList(trips[0].toObject()["entries"]), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(intList(trips[1].toObject()["entries"]), (std::vector<int>{3}));
    EXPECT_EQ(trips[0].toObject()["start"].toString(), "2026-12-12T15:30:00+09:00");
    // The end is the third recording's start at +8 s plus its 3 s length.
    EXPECT_EQ(trips[0].toObject()["end"].toString(), "2026-12-12T15:30:11+09:00");

    const ToolRun gpx = tool({"telemetry", tmp.path(), "--trip", "0", "--format", "gpx"});
    ASSERT_EQ(gpx.exit, 0) << gpx.err.toStdString();
    const std::vector<TrackPoint> track = gpxTrack(gpx.out);
    // Seconds 0-5 from the two files that follow each other without a pause, then 8-10 after
    // the 2 s pause the card really has.
    std::vector<int64_t> seconds;
    for (const TrackPoint& p : track)
        seconds.push_back(p.utcSec - start.toSecsSinceEpoch());
    // The first two recordings give seconds 0 to 5. Seconds 6 and 7 are absent, and the third
    // recording gives 8 to 10.
    EXPECT_EQ(seconds, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 8, 9, 10}));
    expectOnTheDrive(track);
}

} // namespace
