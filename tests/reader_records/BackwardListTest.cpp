// Backward play order of a bank: newest group first, frames inside a group forward.
#include "RecordFixture.h"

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
