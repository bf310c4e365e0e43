// korvex-tool telemetry --format kml: a KML 2.2 document with the route's line and a placemark
// where an event recording begins.
#include "DriveRoute.h"
#include "Forge.h"

#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

using namespace korvex::forge;

// What parseKml collects. error stays empty only when the first element is a KML 2.2 <kml> and the
// XML is well formed.
struct Kml {
    QString error;
    QStringList lineCoordinates; // "lon,lat,alt" of the LineString
    QStringList placemarkNames;
    QStringList pointCoordinates;
    QStringList whens;
};

// Reads the document in one streaming pass. inLine says whether the reader is inside a LineString,
// which decides whether coordinates go to the line or to the points.
Kml parseKml(const QByteArray& text) {
    Kml kml;
    QXmlStreamReader xml(text);
    bool inLine = false;
    bool sawRoot = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        // The end tag is checked before the start-element filter, because every other kind of
        // token is skipped.
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("LineString"))
            inLine = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        // Only the first start element is checked for the root's name and namespace.
        if (!sawRoot) {
            sawRoot = true;
            if (xml.name() != QLatin1String("kml") ||
                xml.namespaceUri() != QLatin1String("http://www.opengis.net/kml/2.2"))
                kml.error = "root is not a KML 2.2 <kml>";
        }
        if (xml.name() == QLatin1String("LineString"))
            inLine = true;
        else if (xml.name() == QLatin1String("coordinates")) {
            // simplified() collapses newlines and runs of spaces, so single spaces separate the
            // tuples: "\n 127.0,37.5,0\n 127.1,37.6,0 " gives two tuples. An empty element gives
            // one empty string.
            const QStringList tuples = xml.readElementText().simplified().split(' ');
            if (inLine)
                kml.lineCoordinates += tuples;
            else
                kml.pointCoordinates += tuples;
        } else if (xml.name() == QLatin1String("Placemark")) {
            // A name is read only when it is the Placemark's first child. When the first child is
            // something else, its start tag has already been consumed here and the loop never sees
            // it.
            xml.readNextStartElement();
            if (xml.name() == QLatin1String("name"))
                kml.placemarkNames << xml.readElementText();
        } else if (xml.name() == QLatin1String("when"))
            kml.whens << xml.readElementText();
    }
    // A parse error replaces any root error.
    if (xml.hasError())
        kml.error = xml.errorString();
    return kml;
}

TEST(RouteTool, KmlOfAnEventBank) {
    QTemporaryDir tmp;
    BankCardLayout card;
    card.channelCount = 1;
    // The bank is 4 MiB.
    card.bankSize = 4 * 1024 * 1024;
    card.payloads = placeholderPayloadSource();
    ForgeBank bank;
    bank.serial = 5;
    bank.startTime = 1797000000; // 2026-12-11 14:40:00 UTC
    bank.durationSec = 4;
    bank.channels = 1;
    bank.framesPerChannel = 40;
    bank.event = true;
    card.banks.push_back(bank);
    ASSERT_EQ(writeBankCard(tmp.path(), card), 0);

    QProcess p;
    // The KML document is read from standard output.
    p.start(KORVEX_TOOL_EXE, {"telemetry", tmp.path(), "--entry", "0", "--format", "kml"});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const Kml kml = parseKml(p.readAllStandardOutput());
    ASSERT_TRUE(kml.error.isEmpty()) << kml.error.toStdString();
    // One fix a second along the forge's drive through Seoul.
    ASSERT_EQ(kml.lineCoordinates.size(), 4) << kml.lineCoordinates.join(' ').toStdString();
    for (const QString& tuple : kml.lineCoordinates) {
        const QStringList parts = tuple.split(',');
        ASSERT_EQ(parts.size(), 3) << tuple.toStdString();
        // Tolerance is 0.3 degrees on each axis. The first field has to be the longitude.
        EXPECT_NEAR(parts[0].toDouble(), 127.0, 0.3) << "longitude first";
        EXPECT_NEAR(parts[1].toDouble(), 37.5, 0.3);
    }
    // Names are collected in document order.
    EXPECT_EQ(kml.placemarkNames, (QStringList{"Route", "Event"}));
    ASSERT_EQ(kml.pointCoordinates.size(), 1);
    // The only point must be the first vertex of the line.
    EXPECT_EQ(kml.pointCoordinates.first(), kml.lineCoordinates.first())
        << "the event is where the bank begins";
    // One timestamp, in UTC with milliseconds.
    EXPECT_EQ(kml.whens, QStringList{"2026-12-11T14:40:00.000Z"});
}

// Sentences as the recorder's receiver writes them (every fifth one cut across two GPS records),
// everything else cheap placeholders.
class SplitNmeaPayloads : public PayloadSource {
public:
    // Requests of type 0x7780 go to the encoded source; every other type gets a placeholder.
    QByteArray payload(const PayloadRequest& r) override {
        return r.type == 0x7780 ? nmea_->payload(r) : other_->payload(r);
    }

private:
    // Each instance builds its own pair of sources.
    std::shared_ptr<PayloadSource> nmea_ = encodedPayloadSource();
    std::shared_ptr<PayloadSource> other_ = placeholderPayloadSource();
};

TEST(RouteTool, EveryBankFixIsLabelledWithItsOwnSecond) {
    QTemporaryDir tmp;
    BankCardLayout card;
    card.bankSize = 4 * 1024 * 1024;
    card.payloads = std::make_shared<SplitNmeaPayloads>();
    ForgeBank bank;
    bank.serial = 3;
    bank.startTime = 1797000000; // 14:40:00 UTC; the sentences of :04 and :09 are cut in two
    bank.durationSec = 12;
    bank.framesPerChannel = 24;
    card.banks.push_back(bank);
    ASSERT_EQ(writeBankCard(tmp.path(), card), 0);

    QProcess p;
    p.start(KORVEX_TOOL_EXE, {"telemetry", tmp.path(), "--entry", "0"});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QStringList rows;
    // Only rows starting with "gps," are kept. The other output lines are ignored.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith("gps,"))
            rows << line;
    // One fix a second, none lost to a cut sentence, each at the place of its own second.
    ASSERT_EQ(rows.size(), 12) << rows.join('\n').toStdString();
    // Row i must belong to the second startTime + i, so the rows must be in order with no gap and
    // no repeat.
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList f = rows[i].split(',');
        // Of the 13 comma-separated fields, field 1 is the recorder's clock, fields 3 and 4 are
        // latitude and longitude, field 11 is the UTC time and field 12 is the source.
        ASSERT_EQ(f.size(), 13) << rows[i].toStdString();
        const int64_t sec = bank.startTime + i;
        EXPECT_EQ(f[11], QDateTime::fromSecsSinceEpoch(sec, Qt::UTC).toString(Qt::ISODateWithMs))
            << rows[i].toStdString();
        EXPECT_EQ(f[12], "GPS");
        // This is formatted in the test process's local time zone.
        EXPECT_EQ(f[1], QDateTime::fromSecsSinceEpoch(sec).toString("yyyy-MM-dd HH:mm:ss.zzz"))
            << "the recorder's clock of the same second";
        // drivePointAt takes microseconds. Each coordinate must be within 2e-5 degrees.
        const DrivePoint where = drivePointAt(sec * 1000000);
        EXPECT_NEAR(f[3].toDouble(), where.latitude, 2e-5) << rows[i].toStdString();
        EXPECT_NEAR(f[4].toDouble(), where.longitude, 2e-5) << rows[i].toStdString();
    }
}

} // namespace
