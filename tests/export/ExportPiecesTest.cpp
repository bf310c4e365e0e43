// The small parts of an export: output clock, parameter sets, audio joining, file names,
// channel choice and progress.
#include "AnnexB.h"
#include "AudioJoiner.h"
#include "ChannelChoice.h"
#include "ExportPaths.h"
#include "ExportProgress.h"
#include "OutputClock.h"
#include "ParameterSets.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvex {
namespace {

// Output times never go down: forward steps are copied, an equal time adds nothing, and a step
// back moves the output on by 10 ms, after which later steps count from the new, earlier source
// time.
TEST(OutputClock, FollowsForwardStepsAndCreepsOnBackwardOnes) {
    OutputClock clock;
    EXPECT_EQ(clock.advance(5000), 0);    // the first record opens the file
    EXPECT_EQ(clock.advance(5040), 40);   // 40 ms later
    EXPECT_EQ(clock.advance(5040), 40);   // same time: no step
    // 4000 is before 5040, so the output creeps from 40 to 50 instead of going back.
    EXPECT_EQ(clock.advance(4000), 50);   // back in time: 10 ms
    EXPECT_EQ(clock.advance(4033), 83);   // on from the earlier time
    // 9033 − 4033 = 5000 ms, added to 83 gives 5083.
    EXPECT_EQ(clock.advance(9033), 5083); // a gap stays a gap
}

using Bytes = std::vector<uint8_t>;

// Concatenates byte vectors in order, to build streams out of start codes and units.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(LeadingParameterSets, TakesTheSetsBeforeTheFirstSlice) {
    const Bytes sc4 = {0, 0, 0, 1}, sc3 = {0, 0, 1};
    const Bytes sps = {0x67, 0x64, 0x00, 0x1f, 0xac}, pps = {0x68, 0xee, 0x3c, 0x80};
    const Bytes sei = {0x06, 0x05, 0x01, 0x80}, aud = {0x09, 0xf0};
    const Bytes idr = {0x65, 0x88, 0x84, 0x00, 0x10}, laterSps = {0x67, 0x42};
    const Bytes vps = {0x40, 0x01, 0x0c}, hsps = {0x42, 0x01, 0x01}, hpps = {0x44, 0x01, 0xc0};
    const Bytes hidr = {0x26, 0x01, 0xaf}, hsei = {0x4e, 0x01, 0x05};
    struct Case {
        const char* name;
        int codec;
        Bytes unit;
        Bytes expected;
    };
    // Only parameter sets that come before the first slice are returned, each behind a four-byte
    // start code even where the input used three; the access unit delimiter and SEI units are
    // dropped.
    const Case cases[] = {
        {"h264 sets, sei, idr", kCodecH264, cat({sc4, aud, sc4, sps, sc3, pps, sc4, sei, sc4, idr}),
         cat({sc4, sps, sc4, pps})},
        {"h264 sets after the slice are not taken", kCodecH264, cat({sc4, idr, sc4, laterSps}), {}},
        {"h264 trailing zeros before a start code", kCodecH264,
         cat({sc4, sps, {0, 0}, sc4, pps, sc4, idr}), cat({sc4, sps, sc4, pps})},
        {"h265 vps sps pps", kCodecH265,
         cat({sc4, vps, sc4, hsps, sc4, hpps, sc4, hsei, sc4, hidr}),
         cat({sc4, vps, sc4, hsps, sc4, hpps})},
        {"no start code", kCodecH265, {0x40, 0x01, 0x0c}, {}},
        {"empty", kCodecH264, {}, {}},
    };
    // The case name goes into the failure message, so a failing case can be told apart from the
    // others.
    for (const Case& c : cases)
        EXPECT_EQ(leadingParameterSets(c.codec, c.unit.data(), c.unit.size()), c.expected)
            << c.name;
}

// A seven-byte ADTS header arriving alone is held as Pending; the next record completes the frame.
TEST(AudioJoiner, JoinsALoneAdtsHeaderWithTheNextRecord) {
    AudioJoiner joiner;
    const Bytes adts = {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC};
    const Bytes body(200, 0x21);
    EXPECT_EQ(joiner.add(adts.data(), adts.size()), AudioJoiner::Result::Pending);
    ASSERT_EQ(joiner.add(body.data(), body.size()), AudioJoiner::Result::Frame);
    EXPECT_EQ(joiner.frame(), cat({adts, body}));
    // The next frame starts afresh.
    ASSERT_EQ(joiner.add(body.data(), body.size()), AudioJoiner::Result::Frame);
    EXPECT_EQ(joiner.frame(), body);
}

// A seven-byte record that is not an ADTS header is passed through as a frame of its own.
TEST(AudioJoiner, SevenByteRawFrameIsAFrameOfItsOwn) {
    AudioJoiner joiner;
    const Bytes silence = {0x21, 0x10, 0x04, 0x60, 0x8c, 0x1c, 0x00};
    ASSERT_EQ(joiner.add(silence.data(), silence.size()), AudioJoiner::Result::Frame);
    EXPECT_EQ(joiner.frame(), silence);
}

TEST(AudioJoiner, OverlongJoinIsDropped) {
    AudioJoiner joiner;
    const Bytes adts = {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC};
    // kMaxFrame bytes of body plus the seven-byte header held from before exceed kMaxFrame, so the
    // join is refused.
    const Bytes body(AudioJoiner::kMaxFrame, 0x21);
    joiner.add(adts.data(), adts.size());
    EXPECT_EQ(joiner.add(body.data(), body.size()), AudioJoiner::Result::TooLong);
    const Bytes next(100, 0x22);
    // The refused join is thrown away, leaving the joiner empty for the next record.
    ASSERT_EQ(joiner.add(next.data(), next.size()), AudioJoiner::Result::Frame);
    EXPECT_EQ(joiner.frame(), next);
}

TEST(ExportPaths, BaseAndChannelNames) {
    struct Case {
        const char* folder;
        const char* name;
        const char* base;
    };
    // A trailing slash on the folder is not doubled, the folder "/" gives "/x", and an empty
    // folder leaves the bare name.
    const Case cases[] = {
        {"/home/u/Videos", "20261212_153000", "/home/u/Videos/20261212_153000"},
        {"/home/u/Videos/", "x", "/home/u/Videos/x"},
        {"/", "x", "/x"},
        {"", "x", "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exportBasePath(c.folder, c.name).toStdString(), c.base);
    // Channel files are the base plus "-<channel>", with .mkv for video and .smi for captions.
    EXPECT_EQ(channelVideoPath("/v/a", 1), "/v/a-1.mkv");
    EXPECT_EQ(channelSubtitlePath("/v/a", 0), "/v/a-0.smi");
}

TEST(ExportChannelList, AllOrTheChosenOnesThatExist) {
    // With all set, the list of chosen cameras is ignored and every channel below the count is
    // taken.
    EXPECT_EQ(exportChannelList(true, {}, 2), (QList<int>{0, 1}));
    // Only the cameras whose channel is below the count of 2 are kept.
    EXPECT_EQ(exportChannelList(false, {kFrontCamera, kBackCamera, kLeftCamera, kRightCamera}, 2),
              (QList<int>{0, 1}));
    // The order of choice is kept and duplicates are dropped: right (3) before front (0).
    EXPECT_EQ(exportChannelList(false, {kRightCamera, kFrontCamera, kFrontCamera}, 4),
              (QList<int>{3, 0}));
    // A camera beyond the channel count is dropped, leaving an empty list.
    EXPECT_TRUE(exportChannelList(false, {kLeftCamera}, 1).isEmpty());
}

TEST(ExportProgress, BanksShareTheBarEvenly) {
    // Four banks get 25 each: bank index × 25 plus the bank's read share of 25, so bank 0 at 50 of
    // 100 gives 12 (12.5 truncated).
    const ExportProgress p = ExportProgress::forBanks(4);
    EXPECT_EQ(p.percent(0, 0, 100), 0);
    EXPECT_EQ(p.percent(0, 50, 100), 12);
    EXPECT_EQ(p.percent(1, 0, 100), 25);
    EXPECT_EQ(p.percent(3, 100, 100), 100);
    // Bank 2 with 0 of 0 records counts as fully read: 2 × 25 + 25 = 75.
    EXPECT_EQ(p.percent(2, 0, 0), 75); // an empty bank counts as read
}

TEST(ExportProgress, RecordingsRunFromTheFloorByTheirShareOfRecords) {
    // The bar starts at the floor of 20 and spreads the remaining 80 by share of records, against
    // a total of 81. Bank 0 half read is 30 records, giving 20 + 2400/81 = 49; the start of bank 1
    // is 60 records, giving 79.
    const ExportProgress p = ExportProgress::forRecordings({60, 20, 0}, 20);
    EXPECT_EQ(p.percent(0, 0, 10), 20);
    EXPECT_EQ(p.percent(0, 5, 10), 20 + 80 * 30 / 81);
    EXPECT_EQ(p.percent(1, 0, 10), 20 + 80 * 60 / 81);
    EXPECT_EQ(p.percent(2, 1, 1), 100);
    // Across every item and position, no percent may fall below the one before it.
    int last = 0;
    for (size_t item = 0; item < 3; ++item)
        for (size_t at = 0; at <= 10; ++at) {
            const int v = p.percent(item, at, 10);
            EXPECT_GE(v, last);
            last = v;
        }
}

} // namespace
} // namespace korvex
