/*
 * Checks the text the read-outs build from raw values. The values come from three sources: the
 * information bar's frame-time line, the GPS bar's labels, and the free functions that turn a time
 * into a slider position, a minutes:seconds string or a rounded coordinate. Frame times are shown
 * in the local zone, which the test runner fixes when TZ is empty.
 */
#include "DisplayInfoWidget.h"
#include "FrameItem.h"
#include "GPSMenuWidget.h"
#include "PlaybackPosition.h"
#include "TelemetryText.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace korvex {
namespace {

// Builds a frame with no payload, a null pointer and size 0, because only the header's seconds and
// microseconds reach the text.
H26xFrameItemPtr frameAt(uint32_t sec, uint32_t usec) {
    RecordHeader header{};
    header.sec = sec;
    header.usec = usec;
    return H26xFrameItemPtr(H26xFrameItem::create(header, nullptr, 0));
}

TEST(InformationBar, ShowsLocalFrameTimeVolumeAndZoom) {
    DisplayInfoWidget info;
    EXPECT_EQ(info.text().toStdString(), "1.0");
    // 1700000000 is 2023-11-14 22:13:20 UTC, 2023-11-15 07:13:20 in Seoul.
    info.showFrameInfo(*frameAt(1700000000, 4250), 7);
    // The microseconds are padded to six digits, so 4250 prints as 004250. The volume is padded to
    // three, so 7 prints as 007. The zoom keeps its last value, 1.0.
    EXPECT_EQ(info.text().toStdString(), "2023/11/15 07:13:20 004250    Vol : 007    Zoom : 1.0");
    info.setZoom(1.5f);
    EXPECT_EQ(info.text().toStdString(), "2023/11/15 07:13:20 004250    Vol : 007    Zoom : 1.5");
    info.showFrameInfo(*frameAt(1700000001, 999999), 100);
    EXPECT_EQ(info.text().toStdString(), "2023/11/15 07:13:21 999999    Vol : 100    Zoom : 1.5");
}

TEST(GpsBar, WritesGSensorAndPositionTexts) {
    GPSMenuWidget bar(nullptr);
    auto text = [&](const char* name) {
        return bar.findChild<QLabel*>(name)->text().toStdString();
    };
    EXPECT_EQ(text("gsense_x"), "0");
    EXPECT_EQ(text("latitude"), "0.0");

    bar.showGSensor(512, -3, 70000);
    EXPECT_EQ(text("gsense_x"), "512");
    EXPECT_EQ(text("gsense_y"), "-3");
    EXPECT_EQ(text("gsense_z"), "70000");

    bar.showPosition(37.5, -127.1748886, 0);
    EXPECT_EQ(text("latitude"), "3.750000e+01");
    EXPECT_EQ(text("longitude"), "-1.271749e+02");
    EXPECT_EQ(text("direction"), "0.000000e+00");
}

// The position is seconds times 1000000 plus microseconds. 2147 s 483647 us gives exactly
// 2147483647. One microsecond more does not fit int32 and gives 0 instead of wrapping.
TEST(PlaybackPosition, CountsMicrosecondsWhileTheTextFitsInt32) {
    const struct {
        int64_t seconds, micros;
        int32_t position;
    } cases[] = {
        {0, 0, 0},         {12, 500000, 12500000}, {60, 0, 60000000}, {2147, 483647, 2147483647},
        {2147, 483648, 0}, // one past the largest 32-bit value
        {2148, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(playbackPosition(c.seconds, c.micros), c.position)
            << c.seconds << " s " << c.micros << " us";
}

TEST(PlaybackPosition, MinutesSecondsWrapAtTheHour) {
    EXPECT_EQ(minutesSeconds(0), "00:00");
    EXPECT_EQ(minutesSeconds(72), "01:12");
    EXPECT_EQ(minutesSeconds(3599), "59:59");
    // 3661 s is 61 min 1 s. Minutes are taken modulo 60, so it shows as 01:01.
    EXPECT_EQ(minutesSeconds(3600 + 61), "01:01");
}

TEST(Coordinates, RoundToSevenSignificantDigits) {
    // 127.633094 keeps seven significant digits, giving float 127.6331. 127.63309 and 127.63311
    // both land on that value, while 127.6331 and 127.6332 stay apart.
    EXPECT_DOUBLE_EQ(roundedCoordinate(127.633094), double(127.6331f));
    EXPECT_DOUBLE_EQ(roundedCoordinate(127.63309), roundedCoordinate(127.63311));
    EXPECT_NE(roundedCoordinate(127.6331), roundedCoordinate(127.6332));
    EXPECT_EQ(coordinateText(37.5), "3.750000e+01");
}

} // namespace
} // namespace korvex
