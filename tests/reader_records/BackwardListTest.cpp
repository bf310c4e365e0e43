// Backward play order of a bank: newest group first, frames inside a group forward.
#include "BackwardList.h"
#include "RecordFixture.h"

#include <algorithm>

using namespace korvex;
using namespace korvex::test;

namespace {

forge::ForgeRecord key(uint8_t channel, uint32_t ms) {
    return videoFrame(channel, 0, kBankStart + ms / 1000, (ms % 1000) * 1000);
}
forge::ForgeRecord frame(uint8_t channel, uint8_t index, uint32_t ms) {
    return videoFrame(channel, index, kBankStart + ms / 1000, (ms % 1000) * 1000);
}
forge::ForgeRecord gsensor(uint32_t ms) {
    return record(kRecordGSensor, kBankStart + ms / 1000, (ms % 1000) * 1000, 0, 0,
                  QByteArray(14, 'g'));
}

// "c<channel>:<frame index>@<ms>" or "g@<ms>" for each record read backward.
std::vector<std::string> describe(const std::vector<Taken>& taken) {
    std::vector<std::string> out;
    for (const Taken& t : taken) {
        const int ms = static_cast<int>(t.header.sec - kBankStart) * 1000 +
                       static_cast<int>(t.header.usec / 1000);
        out.push_back(t.header.type == kRecordGSensor
                          ? "g@" + std::to_string(ms)
                          : "c" + std::to_string(t.header.channel) + ":" +
                                std::to_string(t.header.frameIndex) + "@" + std::to_string(ms));
    }
    return out;
}

} // namespace

class BackwardList : public BankCardTest {};

struct BackwardCase {
    const char* name;
    std::vector<forge::ForgeRecord> records;
    std::vector<std::string> expected;
};

TEST_F(BackwardList, GroupsReversedFramesForward) {
    const BackwardCase cases[] = {
        // Eight frames take part (the leading frame before any key frame does not); the last
        // four in backward order are left out.
        {"one channel, limit count - 4",
         {frame(0, 5, 900), key(0, 1000), frame(0, 1, 1100), frame(0, 2, 1200), key(0, 2000),
          frame(0, 1, 2100), frame(0, 2, 2200), key(0, 3000), frame(0, 1, 3100)},
         {"c0:0@3000", "c0:1@3100", "c0:0@2000", "c0:1@2100"}},
        // Four records: all are listed. Key frames and G-sensor records go newest first.
        {"channels and G-sensor",
         {key(0, 1000), key(1, 1500), gsensor(2000), key(0, 3000)},
         {"c0:0@3000", "g@2000", "c1:0@1500", "c0:0@1000"}},
        // After a key frame, its group's frames follow it; other channels' frames interleave.
        {"two channels interleaved",
         {key(0, 1000), key(1, 1000), frame(0, 1, 1100), frame(1, 1, 1100), frame(0, 2, 1200),
          key(0, 2000), key(1, 2000), frame(0, 1, 2100),
          record(kRecordAudio, kBankStart + 2, 150000), record(kRecordGps, kBankStart + 2, 150000),
          frame(0, 2, 2200), frame(0, 3, 2300), frame(0, 4, 2400)},
         {"c0:0@2000", "c0:1@2100", "c1:0@2000", "c0:2@2200", "c1:0@1000", "c0:3@2300",
          "c1:1@1100"}},
        {"no key frame at all", {frame(0, 1, 1000), frame(0, 2, 1100)}, {}},
        {"nothing but audio", {record(kRecordAudio, kBankStart + 1)}, {}},
    };
    for (const BackwardCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(loadOne(c.records, true), 0);
        EXPECT_EQ(describe(drainBackward(reader)), c.expected);
    }
}

TEST_F(BackwardList, KeyFrameFlagFollowsTheFrameIndex) {
    ASSERT_EQ(loadOne({key(0, 1000), frame(0, 1, 1100)}, true), 0);
    const std::vector<Taken> taken = drainBackward(reader);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_TRUE(taken[0].keyFrame);
    EXPECT_FALSE(taken[1].keyFrame);
}

TEST_F(BackwardList, ForwardLoadBuildsNoBackwardList) {
    ASSERT_EQ(loadOne({key(0, 1000), frame(0, 1, 1100)}, false), 0);
    EXPECT_EQ(reader.backwardListSize(), 0u);
    EXPECT_TRUE(drainBackward(reader).empty());
}

// ---- the order itself, against the recorder's own way of building it ----

namespace {

RecordHeader listed(uint16_t type, uint8_t channel, uint8_t frameIndex, int64_t ms,
                    uint64_t serial) {
    RecordHeader h{};
    h.type = type;
    h.channel = channel;
    h.frameIndex = frameIndex;
    h.sec = static_cast<uint32_t>(kBankStart + ms / 1000);
    h.usec = static_cast<uint32_t>((ms % 1000) * 1000);
    h.serial = serial;
    return h;
}

// The recorder's player, step by step: every frame inserted into its channel's list at its place
// in its group (each newer group lands in front; the place counts the group's frames, so a lost
// frame does not leave a hole), G-sensor records at the front, then the merge.
std::vector<uint64_t> referenceOrder(const std::vector<RecordHeader>& play) {
    std::vector<std::vector<RecordHeader>> channels(8);
    std::vector<RecordHeader> gsensor;
    std::vector<size_t> position(8, 0);
    std::vector<bool> started(8, false);
    size_t count = 0;
    for (const RecordHeader& h : play) {
        if (h.type == kRecordVideo && h.channel < 8) {
            if (h.frameIndex == 0) {
                started[h.channel] = true;
                position[h.channel] = 0;
            }
            if (!started[h.channel])
                continue;
            auto& list = channels[h.channel];
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(position[h.channel]++), h);
            ++count;
        } else if (h.type == kRecordGSensor) {
            gsensor.insert(gsensor.begin(), h);
            ++count;
        }
    }
    std::vector<uint64_t> out;
    if (count == 0)
        return out;
    const size_t limit = count > 4 ? count - 4 : count;
    std::vector<size_t> cursor(9, 0);
    auto ms = [](const RecordHeader& h) { return int64_t{h.sec} * 1000 + h.usec / 1000; };
    while (out.size() < limit) {
        const size_t before = out.size();
        int candidate = -1;
        for (int c = 0; c < 8; ++c) {
            if (cursor[c] >= channels[c].size())
                continue;
            const RecordHeader& h = channels[c][cursor[c]];
            if (h.frameIndex != 0) {
                if (out.size() < limit) {
                    out.push_back(uint64_t{h.serial});
                    ++cursor[c];
                }
            } else if (candidate < 0 || ms(h) > ms(channels[candidate][cursor[candidate]])) {
                candidate = c;
            }
        }
        const bool gsensorLeft = cursor[8] < gsensor.size();
        if (out.size() < limit && gsensorLeft &&
            (candidate < 0 ||
             ms(gsensor[cursor[8]]) > ms(channels[candidate][cursor[candidate]]))) {
            out.push_back(uint64_t{gsensor[cursor[8]++].serial});
        } else if (candidate >= 0 && out.size() < limit) {
            out.push_back(uint64_t{channels[candidate][cursor[candidate]++].serial});
        }
        if (out.size() == before)
            break;
    }
    return out;
}

// A play list of `channels` cameras at 30 frames a second with groups of varying length, frame
// index gaps, audio, GPS and G-sensor records between them; the same for the same seed.
std::vector<RecordHeader> mixedPlayList(unsigned seed, int channels, int seconds) {
    std::vector<RecordHeader> play;
    uint64_t serial = 0;
    std::vector<int> index(static_cast<size_t>(channels), 0);
    std::vector<int> groupLength(static_cast<size_t>(channels), 0);
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int frame = 0; frame < seconds * 30; ++frame) {
        const int64_t ms = frame * 1000 / 30;
        for (int c = 0; c < channels; ++c) {
            if (index[size_t(c)] >= groupLength[size_t(c)]) {
                index[size_t(c)] = 0;
                groupLength[size_t(c)] = 5 + static_cast<int>(next() % 40);
            }
            // Now and then a frame is lost: its index is missing from the group.
            if (next() % 23 == 0)
                ++index[size_t(c)];
            if (index[size_t(c)] < groupLength[size_t(c)]) {
                const auto i = static_cast<uint8_t>(std::min(index[size_t(c)], 255));
                play.push_back(listed(kRecordVideo, static_cast<uint8_t>(c), i, ms, serial++));
            }
            ++index[size_t(c)];
        }
        if (frame % 4 == 0)
            play.push_back(listed(kRecordAudio, 0, 0, ms, serial++));
        if (frame % 10 == 3)
            play.push_back(listed(kRecordGSensor, 0, 0, ms + 1, serial++));
        if (frame % 30 == 7)
            play.push_back(listed(kRecordGps, 0, 0, ms, serial++));
    }
    return play;
}

std::vector<uint64_t> serialsOf(const std::vector<RecordHeader>& play, const BackwardOrder& order) {
    std::vector<uint64_t> out;
    for (uint32_t position : order)
        out.push_back(uint64_t{play[position].serial});
    return out;
}

} // namespace

TEST(BackwardOrder, AgreesWithTheRecordersInsertionOrder) {
    struct Case {
        unsigned seed;
        int channels;
        int seconds;
    };
    for (const Case& c : {Case{1, 1, 3}, Case{2, 2, 5}, Case{3, 4, 7}, Case{4, 8, 4}, Case{5, 3, 1},
                          Case{6, 8, 20}}) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", " << c.channels << " channels");
        const std::vector<RecordHeader> play = mixedPlayList(c.seed, c.channels, c.seconds);
        const std::vector<uint64_t> expected = referenceOrder(play);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(serialsOf(play, buildBackwardList(play)), expected);
    }
}

// Two million frames: inserting each in front of the ones before it, as the recorder's player
// does, would take hours here; the order must come out in one pass.
TEST(BackwardOrder, LargeUnitInOnePass) {
    constexpr size_t kFrames = 2'000'000;
    constexpr size_t kGroup = 30;
    std::vector<RecordHeader> play;
    play.reserve(kFrames);
    for (size_t i = 0; i < kFrames; ++i)
        play.push_back(listed(kRecordVideo, 0, static_cast<uint8_t>(i % kGroup),
                              static_cast<int64_t>(i) * 33, i));
    const BackwardOrder order = buildBackwardList(play);
    ASSERT_EQ(order.size(), kFrames - 4);
    // Newest group first, its frames forward; then the group before it.
    const size_t newestGroup = (kFrames - 1) / kGroup * kGroup;
    EXPECT_EQ(order[0], newestGroup);
    EXPECT_EQ(order[1], newestGroup + 1);
    const size_t newestLength = kFrames - newestGroup;
    EXPECT_EQ(order[newestLength], newestGroup - kGroup);
    // The oldest group comes last, short of the four left out.
    EXPECT_EQ(order.back(), kGroup - 5);
}
