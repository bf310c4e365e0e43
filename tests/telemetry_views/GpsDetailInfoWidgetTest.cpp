/*
 * Tests of the G-sensor graph widget and its menu bar. A fake source supplies one sample per
 * second from kStart, and setRecording loads a recording's span. showTime then moves the cursor
 * across the 800-pixel-wide graph while the bar's labels show the x, y and z of the sample under
 * it. The bar's plus and minus buttons narrow and restore the vertical range, and a new recording
 * number makes showTime reload the source before it moves the cursor.
 */
#include "GpsDetailInfoWidget.h"
#include "GPSMenuWidget.h"

#include "ViewFakes.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <gtest/gtest.h>

namespace korvex {
namespace {

using QtCharts::QValueAxis;

// Sample i is stamped kStart + i, so seconds into the recording equal the sample index.
constexpr int64_t kStart = 1700000000;

// The graph is shown at 800 pixels wide and exposed before each test because the cursorX
// expectations are pixel positions across that width. The members are declared in dependency
// order, since graph takes &source and bar takes &graph.
class GSensorGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        graph.resize(800, 80);
        graph.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&graph));
    }

    // `count` samples, sample i holding (i, 2i, 3i) with one peak of `peak` on Y.
    void fillSamples(int count, int peak = 0) {
        for (int i = 0; i < count; ++i)
            source.samples.push_back(
                {uint32_t(kStart + i), 0, uint16_t(i), uint16_t(2 * i), uint16_t(3 * i)});
        // The peak goes to sample count/3; with 50 samples, sample 16 gets Y=1000.
        if (peak)
            source.samples[count / 3].y = uint16_t(peak);
    }

    QValueAxis* verticalAxis() {
        const auto axes = graph.chart()->axes(Qt::Vertical);
        return axes.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(axes.first());
    }

    QString barText(const char* name) { return bar.findChild<QLabel*>(name)->text(); }

    test::FakeGSensorSource source;
    GpsDetailInfoWidget graph{&source};
    GPSMenuWidget bar{&graph};
};

TEST_F(GSensorGraphTest, RangeHasHeadRoomThatPlusNarrows) {
    fillSamples(50, 1000);
    graph.setRecording(0, kStart, kStart + 60);
    EXPECT_EQ(graph.lowerBound(), 0);
    // With a peak of 1000, the range is expected to reach 1300, leaving room above the highest
    // sample.
    EXPECT_EQ(graph.upperBound(), 1300);
    ASSERT_NE(verticalAxis(), nullptr);
    EXPECT_DOUBLE_EQ(verticalAxis()->min(), 0);
    EXPECT_DOUBLE_EQ(verticalAxis()->max(), 1300);
    EXPECT_EQ(graph.chart()->series().size(), 5);
    for (QtCharts::QAbstractAxis* axis : graph.chart()->axes())
        EXPECT_FALSE(axis->isVisible());

    QSignalSpy redraws(&graph, &GpsDetailInfoWidget::redrawn);
    // The first plus lowers the top to 1100 and emits redrawn; the second finds nothing left to
    // narrow and emits nothing.
    bar.on_plusBtn_clicked();
    bar.on_plusBtn_clicked();
    EXPECT_EQ(redraws.count(), 1) << "a second plus changes nothing";
    EXPECT_EQ(graph.upperBound(), 1100);
    EXPECT_DOUBLE_EQ(verticalAxis()->max(), 1100);

    // Only the first minus redraws, which takes the top back to 1300, so the redraw count goes
    // from 1 to 2.
    bar.on_minusBtn_clicked();
    bar.on_minusBtn_clicked();
    EXPECT_EQ(redraws.count(), 2);
    EXPECT_EQ(graph.upperBound(), 1300);
}

TEST_F(GSensorGraphTest, CursorFollowsPlaybackAndBarShowsTheSampleUnderIt) {
    fillSamples(60);
    graph.setRecording(2, kStart, kStart + 60);
    EXPECT_EQ(graph.cursorX(), 0);

    // 30 s into the 60 s span maps to 30/60 × 800 = 400 px, and sample 30 holds (30, 60, 90).
    graph.showTime(2, kStart + 30, 0);
    EXPECT_EQ(graph.cursorX(), 400);
    EXPECT_EQ(barText("gsense_x"), "30");
    EXPECT_EQ(barText("gsense_y"), "60");
    EXPECT_EQ(barText("gsense_z"), "90");

    graph.showTime(2, kStart + 45, 0);
    EXPECT_EQ(graph.cursorX(), 600);
    EXPECT_EQ(barText("gsense_x"), "45");

    // Times before the start clamp to x 0.
    graph.showTime(2, kStart - 5, 0);
    EXPECT_EQ(graph.cursorX(), 0);

    // Past the end the cursor stays inside the graph and shows the last sample.
    graph.showTime(2, kStart + 70, 0);
    EXPECT_EQ(graph.cursorX(), 799);
    EXPECT_EQ(barText("gsense_x"), "59");
}

// A frame from recording 3, while recording 2 is loaded, reloads the source's new span and its 10
// samples and leaves the cursor at 0. Only the next frame of the same recording moves the cursor:
// 90 − 60 = 30 s of 60 gives 400 px.
TEST_F(GSensorGraphTest, FrameOfAnotherRecordingRearmsInsteadOfMoving) {
    fillSamples(60);
    graph.setRecording(2, kStart, kStart + 60);
    graph.showTime(2, kStart + 30, 0);
    ASSERT_EQ(graph.cursorX(), 400);

    source.span = {kStart + 60, kStart + 120};
    source.samples.resize(10);
    graph.showTime(3, kStart + 90, 0);
    EXPECT_EQ(graph.cursorX(), 0);
    EXPECT_EQ(graph.sampleCount(), 10);
    graph.showTime(3, kStart + 90, 0);
    EXPECT_EQ(graph.cursorX(), 400);
}

TEST_F(GSensorGraphTest, RecordingWithoutSamplesDrawsAnEmptyGraph) {
    graph.setRecording(0, kStart, kStart + 60);
    EXPECT_EQ(graph.sampleCount(), 0);
    for (QtCharts::QAbstractSeries* series : graph.chart()->series())
        EXPECT_EQ(static_cast<QtCharts::QLineSeries*>(series)->count(), 0);

    // Without samples the cursor still moves by time (15/60 × 800 = 200), and the labels show 0.
    graph.showTime(0, kStart + 15, 0);
    EXPECT_EQ(graph.cursorX(), 200);
    EXPECT_EQ(barText("gsense_x"), "0") << "no sample values are shown";
}

TEST_F(GSensorGraphTest, RecordingWithoutLengthKeepsTheCursorAtTheLeft) {
    fillSamples(5);
    // With a start equal to the end, showTime leaves the cursor at x 0 for any time.
    graph.setRecording(0, kStart, kStart);
    graph.showTime(0, kStart + 3, 0);
    EXPECT_EQ(graph.cursorX(), 0);
}

} // namespace
} // namespace korvex
