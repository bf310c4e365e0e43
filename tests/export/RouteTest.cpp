// The route of a time range: what the export cursor's GPS and G-sensor records give, which event
// recordings it touches, and the files the route writers make of it.
#include "Forge.h"
#include "Reader.h"
#include "RouteCollector.h"
#include "RouteWriters.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace korvex {
namespace {

// Start of the first bank; the banks cover kStart to +3, +4 to +7 and +8 to +11.
constexpr int64_t kStart = 1797000000;

// Three 4-second banks, one fix a second; the middle one is an event bank.
class RouteOfARange : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        forge::BankCardLayout card;
        card.channelCount = 1;
        card.bankSize = 4 * 1024 * 1024;
        card.slotsPerFile = 4;
        card.payloads = forge::placeholderPayloadSource();
        for (int b = 0; b < 3; ++b) {
            forge::ForgeBank bank;
            bank.slot = b;
            bank.serial = uint32_t(10 + b);
            // Banks are back to back: bank b starts 4·b seconds after kStart.
            bank.startTime = int32_t(kStart + 4 * b);
            bank.durationSec = 4;
            bank.channels = 1;
            bank.framesPerChannel = 40;
            // Only bank 1, covering kStart+4 to kStart+7, is an event recording.
            bank.event = b == 1;
            card.banks.push_back(bank);
        }
        ASSERT_EQ(forge::writeBankCard(dir_.path(), card), 0);
        ASSERT_EQ(store_.openIndex(dir_.path()), 0);
        // All three banks must be found on the card.
        ASSERT_EQ(store_.scanBanks(dir_.path()), 3);
    }

    QTemporaryDir dir_;
    Reader store_;
};

TEST_F(RouteOfARange, HoldsTheFixesAndEventsInsideTheRangeOnly) {
    // The range includes both ends: kStart+2 to kStart+9 gives eight valid points and crosses all
    // three banks.
    const Route route = collectRoute(store_, kStart + 2, kStart + 9, {});
    std::vector<uint32_t> seconds;
    for (const RoutePoint& p : route.points)
        if (p.valid())
            seconds.push_back(p.sec);
    std::vector<uint32_t> expected;
    for (int64_t s = kStart + 2; s <= kStart + 9; ++s)
        expected.push_back(uint32_t(s));
    EXPECT_EQ(seconds, expected);
    for (const RoutePoint& p : route.points) {
        EXPECT_NEAR(p.fix.latitude, 37.5, 0.3);
        EXPECT_NEAR(p.fix.longitude, 127.0, 0.3);
    }
    EXPECT_FALSE(route.gsensor.empty());
    ASSERT_EQ(route.events.size(), 1u);
    // The event bank starts at kStart+4, inside the range, so its mark stays at its own start.
    EXPECT_EQ(route.events[0].sec, kStart + 4);
    EXPECT_EQ(route.events[0].label, "Event");

    // An event bank that begins before the range is marked where the range begins.
    const Route inside = collectRoute(store_, kStart + 6, kStart + 7, {});
    ASSERT_EQ(inside.events.size(), 1u);
    EXPECT_EQ(inside.events[0].sec, kStart + 6);
    // kStart to kStart+3 lies in bank 0 alone, which is no event bank.
    EXPECT_EQ(collectRoute(store_, kStart, kStart + 3, {}).events.size(), 0u);
}

TEST_F(RouteOfARange, StopsWhenAsked) {
    int asked = 0;
    // The callback answers true from its 51st call on; collection must reach that call and end
    // early, with fewer than the twelve points the range holds.
    const Route route = collectRoute(store_, kStart, kStart + 11, [&] { return ++asked > 50; });
    EXPECT_GT(asked, 50);
    EXPECT_LT(route.validPoints(), 12);
}

// A hand-made route: fixes at 100, 101 (invalid), 102, 103 s.
Route sampleRoute() {
    Route route;
    // The name holds XML-special characters, so the writers must escape it; readKml gets it back
    // unescaped.
    route.name = "Drive <A&B>";
    // Values a float holds exactly, so the six decimals are known.
    const double lat[] = {37.5, 0, 37.625, 37.6875};
    for (int i = 0; i < 4; ++i) {
        RoutePoint p;
        p.sec = uint32_t(100 + i);
        p.usec = 250000;
        // Point 1 gets status 'V', the invalid one the writers must leave out or flag.
        p.fix.status = i == 1 ? 'V' : 'A';
        p.fix.latitude = float(lat[i]);
        p.fix.longitude = float(127.0 + i * 0.125);
        p.fix.speedKmh = uint32_t(30 + i);
        // UTC runs nine hours behind the recording clock, so utcMs is recordMs minus 32,400,000.
        p.utcMs = p.recordMs() - 9 * 3600 * 1000; // a clock nine hours east of UTC
        route.points.push_back(p);
    }
    return route;
}

struct KmlContent {
    QString error;
    QString documentName;
    // Each entry is the placemark's name, a colon and its whitespace-collapsed coordinates, in
    // document order.
    QStringList placemarks; // name: coordinates
};

KmlContent readKml(const Route& route) {
    QString text;
    QTextStream out(&text);
    writeRouteKml(out, route);
    out.flush();
    KmlContent kml;
    QXmlStreamReader xml(text);
    QString placemark;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Only a kml root outside the KML 2.2 namespace is flagged; a parse error found later
        // replaces this message.
        if (xml.name() == QLatin1String("kml") &&
            xml.namespaceUri() != QLatin1String("http://www.opengis.net/kml/2.2"))
            kml.error = "not KML 2.2";
        else if (xml.name() == QLatin1String("name") && kml.documentName.isEmpty())
            kml.documentName = xml.readElementText();
        else if (xml.name() == QLatin1String("Placemark")) {
            // Takes the placemark's first child element as its name.
            xml.readNextStartElement();
            placemark = xml.readElementText();
        } else if (xml.name() == QLatin1String("coordinates"))
            kml.placemarks << placemark + ": " + xml.readElementText().simplified();
    }
    if (xml.hasError())
        kml.error = xml.errorString();
    return kml;
}

TEST(RouteWriters, KmlLineSkipsInvalidFixesAndPinsEventsToTheNearestFix) {
    Route route = sampleRoute();
    // The marks at 99 s and 200 s fall before the first point and after the last; 102 s matches a
    // point exactly.
    route.events = {{99, 0, "DE(I------)"}, {102, 0, "Event"}, {200, 0, "PE"}};
    const KmlContent kml = readKml(route);
    ASSERT_TRUE(kml.error.isEmpty()) << kml.error.toStdString();
    EXPECT_EQ(kml.documentName, "Drive <A&B>");
    // The line has three points because the 'V' point at 101 s is left out.
    EXPECT_EQ(kml.placemarks.join(" | ").toStdString(),
              "Route: 127.000000,37.500000,0 127.250000,37.625000,0 127.375000,37.687500,0 | "
              // before the first fix: the first; after the last: the last
              "DE(I------): 127.000000,37.500000,0 | Event: 127.250000,37.625000,0 | "
              "PE: 127.375000,37.687500,0");
}

TEST(RouteWriters, KmlOfOneFixIsAPointAndOfNoneHasNoPlacemark) {
    Route one = sampleRoute();
    one.points.resize(1);
    // A single point still yields a Route placemark with that one coordinate.
    EXPECT_EQ(readKml(one).placemarks.join(" | ").toStdString(), "Route: 127.000000,37.500000,0");
    Route none = sampleRoute();
    none.points.clear();
    // With no point the event cannot be placed, so no placemark is written, yet the document must
    // still parse.
    none.events = {{100, 0, "Event"}}; // nowhere to put it
    const KmlContent kml = readKml(none);
    EXPECT_TRUE(kml.error.isEmpty());
    EXPECT_TRUE(kml.placemarks.isEmpty());
}

TEST(RouteWriters, GpxAndCsvCarryEveryFix) {
    const Route route = sampleRoute();
    QString gpx;
    QTextStream gpxOut(&gpx);
    writeRouteGpx(gpxOut, route);
    gpxOut.flush();
    QXmlStreamReader xml(gpx);
    QStringList times;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("time"))
            times << xml.readElementText();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Times are UTC and skip the invalid point: 100.25 s minus nine hours is -32299.75 s, which is
    // 1969-12-31T15:01:40.250Z.
    EXPECT_EQ(times.join(" ").toStdString(),
              "1969-12-31T15:01:40.250Z 1969-12-31T15:01:42.250Z 1969-12-31T15:01:43.250Z");

    QString csv;
    QTextStream csvOut(&csv);
    writeRouteCsv(csvOut, route);
    csvOut.flush();
    const QStringList lines = csv.split('\n', Qt::SkipEmptyParts);
    // One line more than the four points; the third line is the invalid point at 101 s, so the CSV
    // keeps it along with its status.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[2].startsWith("gps,")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains(",V,")) << "the invalid fix is listed with its status";
}

} // namespace
} // namespace korvex
