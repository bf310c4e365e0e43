/*
 * Drives the timeline bar through recording fake operations and a fake host, with a real
 * information widget for the zoom text. SetUp shows the bar at 895 by 30 so slider pixels map to
 * real values. Each test arms a recording with setRecording(index, start, end) and feeds frame
 * times through showTime. It then clicks or presses sliders and checks what reached seeks,
 * volumes, zooms and selectedRows. Position values are microseconds from the recording's start.
 */
#include "TimeDisplayWidget.h"

#include "DisplayInfoWidget.h"
#include "FrameItem.h"
#include "MouseDriver.h"
#include "MySlider.h"

#include "ViewFakes.h"

#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace korvex {
namespace {

constexpr int64_t kStart = 1700000000; // 2023-11-15 07:13:20 in Seoul
constexpr int kIndex = 3;

class TimelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed width keeps the pixel-to-value mapping used by handleCentre and the groove
        // clicks the same on every run.
        timeline.resize(895, 30);
        timeline.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&timeline));
    }

    // The pixel where the handle of a stylesheet slider shows `value`.
    QPoint handleCentre(MySlider* slider, int value) {
        // The handle width is taken as 12 px. sliderPositionFromValue places the value over the
        // groove minus one handle, and half a handle is added to reach its centre. Value 0
        // therefore gives x = 6.
        const int handle = 12;
        const int x = QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), value,
                                                      slider->width() - handle) +
                      handle / 2;
        return {x, slider->height() / 2};
    }

    // Members are built in declaration order, so the fakes and info exist before timeline takes
    // pointers to them.
    test::FakeOperations operations;
    test::FakeTimelineHost host;
    DisplayInfoWidget info;
    TimeDisplayWidget timeline{&operations, &host, &info};
};

TEST_F(TimelineTest, FramesMoveTheHandleAndTheReadout) {
    MySlider* slider = timeline.positionSlider();
    timeline.setRecording(kIndex, kStart, kStart + 60);
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 60000000);
    EXPECT_EQ(slider->value(), 0);
    // The readout is "length/current" in hh:mm:ss. A 60 s recording at its start reads
    // 00:01:00/00:00:00.
    EXPECT_EQ(timeline.readout(), "00:01:00/00:00:00");

    timeline.showTime(kIndex, kStart + 12, 500000);
    // 12 s 500000 us becomes 12500000. The text drops the microseconds and shows 00:00:12.
    EXPECT_EQ(slider->value(), 12500000);
    EXPECT_EQ(timeline.readout(), "00:01:00/00:00:12");

    // A frame from before the recording's start puts the handle back and keeps the text.
    timeline.showTime(kIndex, kStart, 0);
    EXPECT_EQ(slider->value(), 0);
    EXPECT_EQ(timeline.readout(), "00:01:00/00:00:12");
    EXPECT_TRUE(operations.seeks.empty()) << "reports never seek";
}

TEST_F(TimelineTest, ReadoutWrapsMinutesAtTheHour) {
    // 3725 s is 62 min 5 s. Minutes wrap at 60 and the hour field stays 00, giving 00:02:05.
    timeline.setRecording(kIndex, kStart, kStart + 3725); // 1 h 2 min 5 s
    EXPECT_EQ(timeline.readout(), "00:02:05/00:00:00");
}

TEST_F(TimelineTest, ReportDuringDragLeavesTheHandle) {
    MySlider* slider = timeline.positionSlider();
    timeline.setRecording(kIndex, kStart, kStart + 60);
    timeline.showTime(kIndex, kStart + 30, 0);
    ASSERT_EQ(slider->value(), 30000000);

    // Pressing on the handle's centre starts a drag. The report for 40 s that arrives during it
    // must not move the handle or change the text.
    test::press(slider, handleCentre(slider, slider->value()));
    ASSERT_TRUE(slider->isDragging());
    timeline.showTime(kIndex, kStart + 40, 0);
    EXPECT_EQ(slider->value(), 30000000);
    EXPECT_EQ(timeline.readout(), "00:01:00/00:00:30");
}

TEST_F(TimelineTest, FrameOfAnotherRecordingRearmsAndHighlightsIt) {
    timeline.setRecording(kIndex, kStart, kStart + 60);
    timeline.showTime(kIndex, kStart + 20, 0);
    // This is the span the widget reads from the host when a frame of another recording arrives.
    // 30 s gives a maximum of 30000000.
    host.span = {kStart + 60, kStart + 90};

    // A new index re-arms the bar from host.span, resets the handle to 0 and asks the host to
    // select that row.
    timeline.showTime(kIndex + 1, kStart + 61, 0);
    EXPECT_EQ(timeline.recordingIndex(), kIndex + 1);
    EXPECT_EQ(timeline.positionSlider()->maximum(), 30000000);
    EXPECT_EQ(timeline.positionSlider()->value(), 0);
    EXPECT_EQ(timeline.readout(), "00:00:30/00:00:00");
    EXPECT_EQ(host.selectedRows, std::vector<int>{kIndex + 1});
}

TEST_F(TimelineTest, GrooveClickSeeksWithinTheArmedRecording) {
    MySlider* slider = timeline.positionSlider();
    timeline.setRecording(kIndex, kStart, kStart + 60);
    // The first pixel at or past a quarter of the groove.
    test::click(slider, {(slider->width() + 3) / 4, slider->height() / 2});
    ASSERT_EQ(operations.seeks.size(), 1u);
    EXPECT_EQ(operations.seeks[0].first, kIndex);
    EXPECT_EQ(operations.seeks[0].second, kStart + 15);
}

TEST_F(TimelineTest, NothingSeeksWithoutARecording) {
    MySlider* slider = timeline.positionSlider();
    // With start and end both 0 there is no recording to seek in, so a groove click records
    // nothing.
    timeline.setRecording(kIndex, 0, 0);
    test::click(slider, {slider->width() / 2, slider->height() / 2});
    EXPECT_TRUE(operations.seeks.empty());
}

TEST_F(TimelineTest, RecordingsTooLongForThePositionCounterCannotSeek) {
    // 2148 s is 2148000000 us, past 2147483647, so the slider gets no range. 2147 s still fits.
    timeline.setRecording(kIndex, kStart, kStart + 2148);
    EXPECT_EQ(timeline.positionSlider()->maximum(), 0);
    timeline.setRecording(kIndex, kStart, kStart + 2147);
    EXPECT_EQ(timeline.positionSlider()->maximum(), 2147000000);
}

TEST_F(TimelineTest, VolumeSliderDrivesThePlaybackVolume) {
    MySlider* volume = timeline.volumeSlider();
    EXPECT_EQ(volume->minimum(), 0);
    EXPECT_EQ(volume->maximum(), 100);
    EXPECT_EQ(volume->value(), TimeDisplayWidget::kInitialVolume);
    // Neither the initial value nor setVolumeSilently is passed on to the host.
    timeline.setVolumeSilently(30);
    EXPECT_EQ(volume->value(), 30);
    EXPECT_TRUE(host.volumes.empty()) << "set-up and silent changes keep the player's volume";

    // A click on the last pixel lands within 5 of the maximum, and the host receives the slider's
    // own value.
    test::click(volume, {volume->width() - 1, volume->height() / 2});
    ASSERT_EQ(host.volumes.size(), 1u);
    EXPECT_GE(host.volumes[0], 95);
    EXPECT_EQ(host.volumes[0], volume->value());

    timeline.findChild<QPushButton*>("volBtn")->click();
    EXPECT_EQ(host.volumes.size(), 1u) << "the volume button does nothing";
}

TEST_F(TimelineTest, ZoomButtonsZoomTheSelectedPaneAndShowTheFactor) {
    RecordHeader header{};
    header.sec = uint32_t(kStart);
    H26xFrameItemPtr frame(H26xFrameItem::create(header, nullptr, 0));
    // A frame is shown first so the information text has its full form, ending in the zoom factor.
    info.showFrameInfo(*frame, 64);

    const struct {
        const char* button;
        PaneZoom change;
        float factor;
        const char* shown;
    } cases[] = {
        {"zoomInBtn", PaneZoom::In, 1.1f, "Zoom : 1.1"},
        {"zoomOutBtn", PaneZoom::Out, 1.0f, "Zoom : 1.0"},
        {"zoomInitBtn", PaneZoom::Reset, 1.0f, "Zoom : 1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // zoomAnswer is what the host returns for the request, and that factor is what the
        // information bar must then show.
        host.zoomAnswer = c.factor;
        timeline.findChild<QPushButton*>(c.button)->click();
        EXPECT_EQ(host.zooms.back(), c.change);
        EXPECT_FLOAT_EQ(info.zoom(), c.factor);
        EXPECT_TRUE(info.text().endsWith(c.shown)) << info.text().toStdString();
    }
    EXPECT_EQ(host.zooms.size(), 3u);
}

} // namespace
} // namespace korvex
