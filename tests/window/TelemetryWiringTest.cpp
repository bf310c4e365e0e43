// The panels around the video follow playback: information bar, timeline, G-sensor graph and
// bar, GPS read-outs and map, and the timeline's own controls reach the playback threads.
#include "DisplayInfoWidget.h"
#include "Forge.h"
#include "GPSMenuWidget.h"
#include "GpsDetailInfoWidget.h"
#include "KorvexGLWidget.h"
#include "KorvexViewerMainDialog.h"
#include "MapWidget.h"
#include "MySlider.h"
#include "PaneManager.h"
#include "Reader.h"
#include "RenderThread.h"
#include "TimeDisplayWidget.h"

#include "WindowDriving.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace korvex {
namespace {

using test::doubleClickRow;
using test::pumpUntil;
using test::startWindow;

constexpr int64_t kStart = 1797057000; // 2026-12-12 06:30:00 UTC

// `count` back-to-back impact recordings ("E" class) of one 320 x 240 channel, with GPS and
// G-sensor data, `seconds` long each.
QString writeImpactCard(const QString& root, int count, uint32_t seconds) {
    // Each recording starts where the one before ends: with `seconds` = 3 the first starts at
    // kStart and the second at kStart + 3, so playback of one runs straight into the next.
    forge::RecordingCardLayout card;
    for (int i = 0; i < count; ++i) {
        forge::ForgeRecording r;
        r.sequence = static_cast<uint32_t>(i + 1);
        r.start = QDateTime::fromSecsSinceEpoch(kStart + i * int64_t{seconds});
        r.flags = "EDPPI------";
        r.durationSec = seconds;
        r.channels = 1;
        r.pictures = {QSize(320, 240)};
        r.body = forge::encodedBodyWriter();
        card.recordings.push_back(r);
    }
    EXPECT_EQ(forge::writeRecordingCard(root, card), 0);
    return root;
}

// Formats seconds as minutes and seconds within the hour: 125 gives "02:05", and 3725 gives
// "02:05" as well because whole hours are dropped.
QString mmss(int64_t seconds) {
    return QString::asprintf("%02d:%02d", int(seconds / 60 % 60), int(seconds % 60));
}

// A missing label yields NaN after the failure is reported, so every later range check on it also
// fails instead of passing on a zero.
double labelValue(const QWidget& parent, const char* name) {
    const auto* label = parent.findChild<QLabel*>(name);
    EXPECT_NE(label, nullptr) << name;
    return label ? label->text().toDouble() : NAN;
}

// What the information bar shows for the picture in pane 0.
QString expectedFrameInfo(const KorvexViewerMainDialog& window) {
    // Rebuilds the bar's text from pane 0's own capture time: seconds as a local date and time,
    // microseconds padded to six digits, volume to three, zoom to one decimal.
    const KorvexGLWidget* surface = window.paneManager()->surface(0);
    return QString::asprintf(
        "%s %06d    Vol : %03d    Zoom : %.1f",
        qUtf8Printable(
            QDateTime::fromSecsSinceEpoch(surface->captureSec()).toString("yyyy/MM/dd HH:mm:ss")),
        int(surface->captureUsec()), window.playbackVolume(), double(surface->zoomFactor()));
}

// Matches all three axes exactly, so the bar must show a stored sample unchanged rather than an
// interpolated one.
bool isSample(const std::vector<TelemetrySample>& samples, int x, int y, int z) {
    return std::any_of(samples.begin(), samples.end(),
                       [&](const TelemetrySample& s) { return s.x == x && s.y == y && s.z == z; });
}

TEST(TelemetryWiring, PanelsFollowPlaybackAndTheNextRecordingRearmsThem) {
    QTemporaryDir dir;
    // Two 3-second recordings are short enough for playback to reach the second one inside
    // pumpUntil's limit.
    auto window = startWindow({writeImpactCard(dir.path(), 2, 3)});
    ASSERT_EQ(window->mediaKind(), kRecordingMedia);
    doubleClickRow(*window, 0);

    TimeDisplayWidget* timeline = window->timeline();
    GpsDetailInfoWidget* graph = window->gsensorGraph();
    const RecordingSpan span = window->loadedRecordingSpan();
    ASSERT_GT(span.end, span.start);
    EXPECT_EQ(timeline->recordingIndex(), 0);
    // The position slider counts microseconds: a 3-second span gives a maximum of 3,000,000.
    EXPECT_EQ(timeline->positionSlider()->maximum(), (span.end - span.start) * 1000000);
    const std::vector<TelemetrySample> samples = window->reader()->gsensorSamples();
    ASSERT_FALSE(samples.empty()) << "the recording carries G-sensor data";
    // The graph holds every sample of the loaded recording, not only those played so far.
    EXPECT_EQ(graph->sampleCount(), static_cast<int>(samples.size()));

    // Well into the recording, every panel shows the picture that pane 0 shows.
    ASSERT_TRUE(pumpUntil([&] { return timeline->lastShownTime() > span.start; }));
    // Taken now so the cursor can later be shown to move on from here.
    const int cursorBefore = graph->cursorX();
    const int64_t elapsed = timeline->lastShownTime() - span.start;
    EXPECT_EQ(timeline->positionSlider()->value() / 1000000, elapsed);
    // The read-out gives the total first and the elapsed time second: after 1 s of a 3-second span
    // it reads "00:00:03/00:00:01".
    EXPECT_EQ(timeline->readout(),
              QString("00:%1/00:%2").arg(mmss(span.end - span.start), mmss(elapsed)));
    EXPECT_EQ(window->infoBar()->text(), expectedFrameInfo(*window));

    GPSMenuWidget& bar = *window->gpsBar();
    const double latitude = labelValue(bar, "latitude");
    const double longitude = labelValue(bar, "longitude");
    // The simulated drive goes round central Seoul.
    EXPECT_GT(latitude, 37.4);
    EXPECT_LT(latitude, 37.7);
    EXPECT_GT(longitude, 126.8);
    EXPECT_LT(longitude, 127.2);
    // The map marker must sit on the bar's coordinates to within 1e-4 degrees.
    const QGeoCoordinate marker = window->map()->markerPosition();
    EXPECT_NEAR(marker.latitude(), latitude, 1e-4);
    EXPECT_NEAR(marker.longitude(), longitude, 1e-4);
    // The labels are truncated to int before the match, since the samples hold integers.
    EXPECT_TRUE(isSample(samples, int(labelValue(bar, "gsense_x")),
                         int(labelValue(bar, "gsense_y")), int(labelValue(bar, "gsense_z"))))
        << "the G-sensor bar shows a sample of the recording";
    EXPECT_TRUE(pumpUntil([&] { return graph->cursorX() > cursorBefore; }))
        << "the graph's cursor moves with playback";

    // Playback runs on into the second recording: both re-arm for it and the list follows.
    ASSERT_TRUE(pumpUntil([&] { return timeline->recordingIndex() == 1; }));
    const RecordingSpan next = window->loadedRecordingSpan();
    // The new span may not overlap the one just played.
    EXPECT_GE(next.start, span.end);
    EXPECT_EQ(timeline->positionSlider()->maximum(), (next.end - next.start) * 1000000);
    EXPECT_EQ(window->eventList()->selectedRow(), 1);
    // The graph is reloaded with the second recording's samples, compared by count.
    EXPECT_EQ(graph->sampleCount(), static_cast<int>(window->reader()->gsensorSamples().size()));
}

TEST(TelemetryWiring, AGrooveClickSeeksAndTheVolumeSliderReachesTheRenderThread) {
    QTemporaryDir dir;
    // One 8-second recording leaves room between where playback is and a target 2 s before the
    // end.
    auto window = startWindow({writeImpactCard(dir.path(), 1, 8)});
    doubleClickRow(*window, 0);
    TimeDisplayWidget* timeline = window->timeline();
    const RecordingSpan span = window->loadedRecordingSpan();
    const int64_t total = span.end - span.start;
    ASSERT_GE(total, 6);
    ASSERT_TRUE(pumpUntil([&] { return timeline->lastShownTime() >= span.start; }));

    const int64_t before = timeline->lastShownTime();
    const int64_t target = span.end - 2;
    // At least two whole seconds must lie between the current picture and the target; any of them
    // shown afterwards means playback walked there instead of jumping.
    ASSERT_LT(before + 2, target) << "playback got too far before the click";
    MySlider* slider = timeline->positionSlider();
    // Half a second past the target, off the handle, which still sits near the start.
    const int x = int(std::ceil(slider->width() * (total - 1.5) / double(total)));
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));

    // Played through, the seconds between would show up on the way.
    bool playedThrough = false;
    ASSERT_TRUE(pumpUntil([&] {
        const int64_t shown = timeline->lastShownTime();
        // Latches once any second in [before + 2, target) is shown, so a single late picture is
        // enough to fail.
        playedThrough = playedThrough || (shown >= before + 2 && shown < target);
        return shown >= target;
    }));
    EXPECT_FALSE(playedThrough);
    // The seek must reach the picture in pane 0, not only the timeline's record of it.
    EXPECT_GE(int64_t{window->paneManager()->surface(0)->captureSec()}, target);

    MySlider* volume = timeline->volumeSlider();
    EXPECT_EQ(volume->value(), window->playbackVolume()) << "the slider shows the sound's volume";
    const int startVolume = window->playbackVolume();
    // A click a quarter of the way along moves the volume away from its start value, which the
    // next check requires.
    QTest::mouseClick(volume, Qt::LeftButton, {},
                      QPoint(volume->width() / 4, volume->height() / 2));
    const int chosen = volume->value();
    EXPECT_NE(chosen, startVolume);
    EXPECT_EQ(window->playbackVolume(), chosen);
    // The sound device works on the mixer's scale of 128.
    EXPECT_EQ(window->renderThread()->volume(), chosen * 128 / 100);
    window->play();
    EXPECT_TRUE(pumpUntil([&] {
        // The new volume has to show up in the information bar's text once playback runs.
        return window->infoBar()->text().contains(QString::asprintf("Vol : %03d", chosen));
    }));
}

TEST(TelemetryWiring, TheMapDrawsThePlayingRecordingsRouteAndATapOnItSeeks) {
    QTemporaryDir dir;
    auto window = startWindow({writeImpactCard(dir.path(), 1, 8)});
    doubleClickRow(*window, 0);
    MapWidget* map = window->map();
    TimeDisplayWidget* timeline = window->timeline();
    const RecordingSpan span = window->loadedRecordingSpan();
    // One fix a second, read beside playback; the impact recording's start is marked.
    ASSERT_TRUE(pumpUntil([&] { return map->routePath().size() >= 7; }));
    EXPECT_EQ(map->routeEventCount(), 1);
    const MapRoute& route = map->route();
    // Route points must be strictly ordered in time; the seek below picks a point by index.
    for (size_t i = 1; i < route.points.size(); ++i)
        EXPECT_GT(route.points[i].timeMs, route.points[i - 1].timeMs);
    // Point times are milliseconds while the span is in seconds, hence the division.
    EXPECT_GE(route.points.front().timeMs / 1000, span.start);
    EXPECT_LE(route.points.back().timeMs / 1000, span.end);

    ASSERT_TRUE(pumpUntil([&] { return timeline->lastShownTime() >= span.start; }));
    const int64_t before = timeline->lastShownTime();
    // The next-to-last fix lies late in the recording, far enough ahead that a jump can be told
    // from playing through.
    const MapRoutePoint target = route.points[route.points.size() - 2];
    ASSERT_LT(before + 2, target.timeMs / 1000) << "playback got too far before the tap";
    // Emitting the map's signal directly skips working out where the point is drawn on screen.
    emit map->routePointClicked(target.timeMs);
    bool playedThrough = false;
    ASSERT_TRUE(pumpUntil([&] {
        const int64_t shown = timeline->lastShownTime();
        playedThrough = playedThrough || (shown >= before + 2 && shown < target.timeMs / 1000);
        return shown >= target.timeMs / 1000;
    }));
    EXPECT_FALSE(playedThrough);
}

TEST(TelemetryWiring, TheMapButtonShowsTheMapInItsArea) {
    QTemporaryDir dir;
    // An empty folder: the map button must work with no media loaded.
    auto window = startWindow({dir.path()});
    MapWidget* map = window->map();
    ASSERT_FALSE(window->isMapShown());
    EXPECT_FALSE(map->isVisible());
    const int listHeight = window->eventList()->height();

    auto* button = window->findChild<QPushButton*>("MapButton");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(window->isMapShown());
    EXPECT_TRUE(map->isVisible());
    // Layout changes settle through the event loop, so both sizes are polled rather than read at
    // once.
    EXPECT_TRUE(pumpUntil([&] {
        return map->size() == map->parentWidget()->size() &&
               window->eventList()->height() < listHeight;
    })) << "the map fills its area and the list gives up the height";
    EXPECT_GT(map->height(), 100);

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(window->isMapShown());
    // A second click hides the map and gives the list back exactly its earlier height.
    EXPECT_TRUE(pumpUntil([&] { return window->eventList()->height() == listHeight; }));
}

} // namespace
} // namespace korvex
