// Seeking: reading resumes on a channel-0 key frame near the time asked for.
#include "RecordFixture.h"

#include "RecordSeek.h"

using namespace korvex;
using namespace korvex::test;

namespace {

forge::ForgeRecord frameAt(uint8_t channel, uint8_t index, uint32_t ms,
                           uint16_t type = kRecordVideo) {
    forge::ForgeRecord r = videoFrame(channel, index, kBankStart + ms / 1000, (ms % 1000) * 1000);
    r.type = type;
    return r;
}

int msOf(const RecordHeader& h) {
    return static_cast<int>(h.sec - kBankStart) * 1000 + static_cast<int>(h.usec / 1000);
}

struct SeekCase {
    int64_t secondsFromStart;
    int mode;
    int expectedNextMs; // time of the record read right after the seek
};

} // namespace

class Seek : public BankCardTest {
protected:
    // Reads one record, seeks, and returns the time of the next record (-1 at the end).
    int nextAfterSeek(int64_t time, int mode, bool backward) {
        std::vector<uint8_t> frame(1024);
        RecordHeader h{};
        bool key = false;
        auto next = [&] {
            return backward ? reader.readPrevRecord(frame.data(), frame.size(), &h, &key) != 0
                            : reader.readNextRecord(frame.data(), frame.size(), &h) !=
                                  Reader::kEndOfPlayList;
        };
        if (!next())
            return -2;
        reader.seek(time, mode);
        return next() ? msOf(h) : -1;
    }
};

TEST_F(Seek, ForwardLandsOnTheChannel0KeyFrameAtOrBefore) {
    const std::vector<forge::ForgeRecord> records = {
        frameAt(0, 0, 100000), frameAt(0, 1, 100500), frameAt(1, 0, 101000), frameAt(0, 2, 101000),
        frameAt(0, 0, 102000),
        // Audio sits on channel 0 with frame index 0 too, but is no place to restart decoding.
        frameAt(0, 0, 102900, kRecordAudio), frameAt(0, 1, 103000), frameAt(0, 2, 104000)};
    const SeekCase cases[] = {
        {90, kPlayForward, 100000},      // before the first record: the first key frame
        {100, kPlayForward, 100000},     //
        {101, kPlayForward, 100000},     // channel 1's key frame is passed over
        {102, kPlayFastForward, 102000}, //
        {103, kPlayForward, 102000},     // back over the audio record
        {104, kPlayForward, 102000},     //
        {105, kPlayForward, 100500},     // after the end: the cursor stays
        {102, 1, 100500},                // step mode: nothing happens
        {102, kPlayReverse, 100500},     // no backward list was built
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.secondsFromStart << " mode " << c.mode);
        ASSERT_EQ(loadOne(records), 0);
        EXPECT_EQ(nextAfterSeek(kBankStart + c.secondsFromStart, c.mode, false), c.expectedNextMs);
    }
}

TEST_F(Seek, ForwardWithoutAnEarlierKeyFrameTakesTheNextOne) {
    ASSERT_EQ(loadOne({frameAt(0, 3, 99000), frameAt(0, 4, 100000), frameAt(0, 0, 101000),
                       frameAt(0, 1, 102000)}),
              0);
    EXPECT_EQ(nextAfterSeek(kBankStart + 100, kPlayForward, false), 101000);
}

TEST_F(Seek, BackwardLandsOnTheChannel0KeyFrameAtOrAfter) {
    // Backward order: 104, 104.5, 102, 102.5, 100, 100.5 (the oldest group's four frames are
    // the ones the backward list leaves out).
    const std::vector<forge::ForgeRecord> records = {
        frameAt(0, 0, 96000),  frameAt(0, 1, 96200),  frameAt(0, 2, 96400),  frameAt(0, 3, 96600),
        frameAt(0, 0, 100000), frameAt(0, 1, 100500), frameAt(0, 0, 102000), frameAt(0, 1, 102500),
        frameAt(0, 0, 104000), frameAt(0, 1, 104500)};
    const SeekCase cases[] = {
        {200, kPlayReverse, 104000},     // after every record: the newest key frame
        {104, kPlayReverse, 104000},     //
        {103, kPlayFastReverse, 102000}, //
        {102, kPlayReverse, 102000},     //
        {101, kPlayReverse, 100000},     //
        {100, kPlayReverse, 100000},     //
        {50, kPlayReverse, 104500},      // before every record: the cursor stays
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(c.secondsFromStart);
        ASSERT_EQ(loadOne(records, true), 0);
        ASSERT_EQ(reader.backwardListSize(), 6u);
        EXPECT_EQ(nextAfterSeek(kBankStart + c.secondsFromStart, c.mode, true), c.expectedNextMs);
    }
}

TEST_F(Seek, EmptyListsStayEmpty) {
    ASSERT_EQ(loadOne({record(kRecordEnd, 0)}, true), 0);
    for (int mode : {kPlayForward, kPlayReverse}) {
        reader.seek(kBankStart, mode);
        std::vector<uint8_t> frame(64);
        RecordHeader h{};
        EXPECT_EQ(reader.readNextRecord(frame.data(), frame.size(), &h), Reader::kEndOfPlayList);
        EXPECT_EQ(reader.readPrevRecord(frame.data(), frame.size(), &h, nullptr), 0u);
    }
}
