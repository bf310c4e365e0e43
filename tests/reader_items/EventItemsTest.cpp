/*
 * Turns event codes into labels and builds the event item lists shown for bank and recording
 * catalogues. eventLabel maps a code to a name and, for codes 2 and 3 with a descriptor, adds
 * seven flag letters. makeEventItems gives each bank entry its position as index and its bank
 * serial as block, and derives the event code from eventFlag. makeVelsorEventItems takes the event
 * code from each recording's class and parking, and puts recordings into numbered blocks by the
 * gap between one recording's end and the next one's start.
 */
#include "EventItems.h"

#include <gtest/gtest.h>

using namespace korvex;

namespace {

// Builds a descriptor whose start is read in local time, with the given duration, class and
// parking.
RecordingDescriptor recording(int64_t startEpoch, uint32_t duration, uint32_t recordingClass = 0,
                              uint32_t parking = 0) {
    RecordingDescriptor d;
    d.start = QDateTime::fromSecsSinceEpoch(startEpoch, Qt::LocalTime);
    d.trailer.durationSec = duration;
    d.recordingClass = recordingClass;
    d.parking = parking;
    return d;
}

// Without a descriptor, code 3 is "PE"; the next test shows it becomes "DE(...)" once a descriptor
// is given. Code 0 and codes above 5 give an empty label.
TEST(EventLabel, PlainLabels) {
    const struct {
        uint32_t code;
        const char* label;
    } cases[] = {{0, ""},        {1, "Event"},      {2, "DE"}, {3, "PE"},
                 {4, "Parking"}, {5, "ForceEvent"}, {6, ""},   {0xFFFFFFFFu, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(eventLabel(c.code, nullptr), QString::fromLatin1(c.label)) << c.code;
}

// The seven letters stand, in order, for impact, suddenStop, suddenAcceleration, sharpTurn,
// emergency, overspeed and externalSignal; an unset flag shows as '-'.
TEST(EventLabel, DescriptorFlagsShowForEventRecordings) {
    RecordingDescriptor clear;
    EXPECT_EQ(eventLabel(3, &clear), QStringLiteral("DE(-------)"));
    EXPECT_EQ(eventLabel(2, &clear), QStringLiteral("DE(-------)"));

    RecordingDescriptor d;
    d.impact = 1;
    d.overspeed = 1;
    EXPECT_EQ(eventLabel(2, &d), QStringLiteral("DE(I----O-)"));

    RecordingDescriptor all;
    all.impact = all.suddenStop = all.suddenAcceleration = all.sharpTurn = all.emergency =
        all.overspeed = all.externalSignal = 1;
    all.firstP = all.secondP = 1; // not part of the label
    EXPECT_EQ(eventLabel(3, &all), QStringLiteral("DE(ISATEOX)"));

    // Codes without flag letters ignore the descriptor.
    EXPECT_EQ(eventLabel(0, &all), QString());
    EXPECT_EQ(eventLabel(1, &all), QStringLiteral("Event"));
    EXPECT_EQ(eventLabel(4, &all), QStringLiteral("Parking"));
    EXPECT_EQ(eventLabel(5, &all), QStringLiteral("ForceEvent"));
    EXPECT_EQ(eventLabel(6, &all), QString());
}

// Items keep the catalogue order, and their block is the bank serial itself (41, 7, 99), not a
// renumbering. An eventFlag of 0x80 gives event code 1 and 0 gives code 0. Start times are local
// time, and each whole entry is copied, file path included.
TEST(EventItems, BankItemsFollowTheCatalogue) {
    std::vector<BankEntry> banks(3);
    banks[0].bankSerial = 41;
    banks[0].startTime = 1700000000;
    banks[1].bankSerial = 7;
    banks[1].startTime = 1700000300;
    banks[1].eventFlag = 0x80;
    banks[2].bankSerial = 99;
    banks[2].filePath = QStringLiteral("/card/02.dav");

    const std::vector<EventItem> items = makeEventItems(banks);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].index, 0u);
    EXPECT_EQ(items[1].index, 1u);
    EXPECT_EQ(items[2].index, 2u);
    EXPECT_EQ(items[0].block, 41u);
    EXPECT_EQ(items[1].block, 7u);
    EXPECT_EQ(items[0].eventCode, 0u);
    EXPECT_EQ(items[1].eventCode, 1u);
    EXPECT_EQ(items[0].start.toSecsSinceEpoch(), 1700000000);
    EXPECT_EQ(items[0].start.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(items[2].entry.filePath, QStringLiteral("/card/02.dav"));
    EXPECT_TRUE(makeEventItems({}).empty());
}

// Class 0 gives code 0 whatever the parking value. Any other class gives 2 without parking and 3
// with parking.
TEST(EventItems, RecordingEventCodes) {
    const struct {
        uint32_t recordingClass, parking, code;
    } cases[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 2}, {1, 1, 3}, {2, 0, 2}, {3, 1, 3}};
    for (const auto& c : cases) {
        const auto items =
            makeVelsorEventItems({recording(1700000000, 60, c.recordingClass, c.parking)});
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].eventCode, c.code) << c.recordingClass << "/" << c.parking;
    }
}

// Tracing the list: the first ends at t0+60, and the second starts 1000 s later, so it shares
// block 1. The third starts 1001 s after the second ends at t0+1120, so it opens block 2. The
// fifth starts 41 s before the fourth ends at t0+2241, so it opens block 3. A recording therefore
// shares the previous block only when the gap is between 0 and 1000 s.
TEST(EventItems, RecordingsCloseTogetherShareABlock) {
    const int64_t t0 = 1700000000;
    // Each recording lasts 60 s; the gap is measured from the end of the previous one.
    const std::vector<RecordingDescriptor> list = {
        recording(t0, 60),               // block 1
        recording(t0 + 60 + 1000, 60),   // 1000 s gap: same block
        recording(t0 + 1120 + 1001, 60), // 1001 s gap: new block
        recording(t0 + 2181, 60),        // starts exactly at the previous end: same block
        recording(t0 + 2200, 60),        // overlaps the previous one: new block
        recording(t0 + 2260, 60),        // back to back: same block
    };
    const auto items = makeVelsorEventItems(list);
    ASSERT_EQ(items.size(), list.size());
    const uint32_t expected[] = {1, 1, 2, 2, 3, 3};
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].index, i);
        EXPECT_EQ(items[i].block, expected[i]) << "recording " << i;
        EXPECT_EQ(items[i].start, list[i].start);
        // Each item carries a copy of its recording's descriptor.
        EXPECT_EQ(items[i].descriptor, list[i]);
    }
}

// A start of 5 s after the epoch still gives block 1. The second recording starts 85 s after the
// first ends at 15, so it joins block 1.
TEST(EventItems, FirstRecordingIsBlockOneEvenNearTheEpoch) {
    const auto items = makeVelsorEventItems({recording(5, 10), recording(100, 10)});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].block, 1u);
    EXPECT_EQ(items[1].block, 1u);
}

} // namespace
