// What the read-outs show across cards: times in the card's own zone, named next to them; the
// last GPS fix held between fixes; nothing of the old card once another is opened.
#include "ControlMenuWidget.h"
#include "DisplayInfoWidget.h"
#include "EventMenuWidget.h"
#include "Forge.h"
#include "GPSMenuWidget.h"
#include "GpsDetailInfoWidget.h"
#include "KorvexViewerMainDialog.h"
#include "MapWidget.h"
#include "TimeDisplayWidget.h"
#include "WindowDriving.h"

#include <QLCDNumber>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvex {
namespace {

using test::doubleClickRow;
using test::pumpUntil;
using test::startWindow;

constexpr int64_t kStart = 1797057000; // 2026-12-12 06:30:00 UTC
constexpr int kSettingsGmtOffset = 28; // of the index's 431-byte settings block
constexpr int8_t kGmtMinusFive = -20;  // quarter hours

// Bank media whose recorder runs on GMT -05:00, with pictures, GPS and G-sensor records.
QString writeBankCardInNewYorkTime(const QString& root) {
    forge::BankCardLayout layout;
    layout.channelCount = 1;
    layout.payloads = forge::encodedPayloadSource();
    layout.settingsBlock = QByteArray(431, '\0');
    layout.settingsBlock[kSettingsGmtOffset] = char(kGmtMinusFive);
    layout.settingsBlock[0] = 1; // a block that was written: not all zero
    forge::ForgeBank bank;
    bank.startTime = static_cast<int32_t>(kStart);
    bank.durationSec = 6;
    bank.channels = 1;
    bank.channelInfo = 1;
    bank.framesPerChannel = 60;
    bank.keyFrameInterval = 10;
    bank.resolution[0] = 14;
    layout.banks = {bank};
    EXPECT_EQ(forge::writeBankCard(root, layout), 0);
    return root;
}

QString labelText(QWidget* panel, const char* name) {
    auto* label = panel->findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<no %1>").arg(name);
}

TEST(CardSwitch, ReadoutsFollowTheCardAndForgetItWhenAnotherOpens) {
    QTemporaryDir dir;
    auto window = startWindow({writeBankCardInNewYorkTime(dir.path() + "/ny")});
    // Read before anything played: how the panels start.
    const QString infoAtStart = window->infoBar()->text();
    const QString timelineAtStart = window->timeline()->readout();
    const QString latitudeAtStart = labelText(window->gpsBar(), "latitude");
    EXPECT_EQ(window->infoBar()->zoneText(), "GMT -05:00");

    doubleClickRow(*window, 0);
    // The recorder's 06:30 UTC is 01:30 on its own clock.
    ASSERT_TRUE(pumpUntil([&] { return window->infoBar()->text().startsWith("2026/12/12 01:30"); }))
        << qPrintable(window->infoBar()->text());
    // Between fixes the position holds: once shown, it never drops back to zero.
    QSet<QString> latitudes;
    ASSERT_TRUE(pumpUntil([&] {
        latitudes << labelText(window->gpsBar(), "latitude");
        return window->infoBar()->text().startsWith("2026/12/12 01:30:05");
    }));
    latitudes.remove(latitudeAtStart);
    EXPECT_FALSE(latitudes.isEmpty()) << "no position was shown";
    EXPECT_FALSE(latitudes.contains("0.000000e+00")) << "the position dropped to zero";
    EXPECT_GT(window->gsensorGraph()->sampleCount(), 0);
    EXPECT_NE(window->timeline()->readout(), timelineAtStart);
    EXPECT_TRUE(window->map()->markerVisible());

    // Another card (a folder of recordings without a time-zone setting): nothing of the first
    // one is left on screen before the new one plays.
    forge::RecordingCardLayout other;
    forge::ForgeRecording r;
    r.start = QDateTime::fromSecsSinceEpoch(kStart + 3600);
    r.durationSec = 2;
    r.body = forge::placeholderBodyWriter();
    other.recordings = {r};
    other.config = false;
    ASSERT_EQ(forge::writeRecordingCard(dir.path() + "/other", other), 0);
    window->openMediaPath(dir.path() + "/other");
    EXPECT_EQ(window->eventList()->allVelsorItems().size(), 1);
    EXPECT_EQ(window->infoBar()->text(), infoAtStart);
    EXPECT_EQ(window->timeline()->readout(), timelineAtStart);
    EXPECT_EQ(window->timeline()->recordingIndex(), -1);
    EXPECT_EQ(window->gsensorGraph()->sampleCount(), 0);
    EXPECT_EQ(window->gsensorGraph()->cursorX(), 0);
    EXPECT_EQ(labelText(window->gpsBar(), "latitude"), latitudeAtStart);
    EXPECT_EQ(labelText(window->gpsBar(), "gsense_x"), "0");
    EXPECT_FALSE(window->map()->markerVisible());
    EXPECT_EQ(window->controlMenu()->findChild<QLCDNumber*>("KmNumber")->intValue(), 0);
    EXPECT_EQ(window->infoBar()->zoneText(), "Asia/Seoul (this computer)");
}

} // namespace
} // namespace korvex
