// The sound ring: bytes come out once, in order, across the wrap, with the capture time of
// the next byte kept.
#include "AudioRing.h"

#include <gtest/gtest.h>

#include <numeric>

using korvex::player::AudioRing;

TEST(AudioRing, BytesComeOutOnceInOrderAcrossTheWrap) {
    AudioRing ring;
    // 16 bytes per millisecond: 8000 samples a second of two bytes each.
    ring.configure(16.0); // 8000 Hz mono
    std::vector<uint8_t> in(100000);
    std::vector<uint8_t> out;
    uint8_t next = 0;
    int64_t time = 0;
    for (int round = 0; round < 20; ++round) {
        for (uint8_t& b : in)
            b = next++;
        ring.append(in.data(), in.size(), time);
        // Each round advances by 100000 / 16 = 6250 ms, so every append continues the stretch
        // before it.
        time += int64_t(in.size()) / 16;
        // The ring is drained after every append, so all 2,000,000 bytes pass through it once.
        std::vector<uint8_t> part(ring.fill());
        ring.take(part.data(), part.size());
        out.insert(out.end(), part.begin(), part.end());
    }
    ASSERT_EQ(out.size(), in.size() * 20);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], uint8_t(i)) << i;
}

TEST(AudioRing, KeepsTheTimeOfEachStretch) {
    AudioRing ring;
    // 32 bytes per millisecond, so each 32000-byte append is one second.
    ring.configure(32.0); // 16000 Hz mono
    std::vector<uint8_t> second(32000);
    ring.append(second.data(), second.size(), 10000);
    // 11000 is exactly where the first second ends, so this joins the first stretch.
    ring.append(second.data(), second.size(), 11000); // contiguous
    ring.append(second.data(), second.size(), 20000); // a jump: its own stretch
    EXPECT_EQ(ring.frontTimeMs(), 10000);
    ring.drop(ring.bytesFor(1500));
    // 1500 ms into the two-second stretch: 10000 + 1500.
    EXPECT_EQ(ring.frontTimeMs(), 11500);
    ring.drop(ring.bytesFor(500));
    // Another 500 ms ends the first stretch exactly, so the front is the separate stretch at 20000
    // with one second left.
    EXPECT_EQ(ring.frontTimeMs(), 20000);
    EXPECT_EQ(ring.fill(), second.size());
}

TEST(AudioRing, RefusesWhatDoesNotFit) {
    AudioRing ring;
    ring.configure(32.0);
    std::vector<uint8_t> big(AudioRing::kCapacity - 10);
    ring.append(big.data(), big.size(), 0);
    // With kCapacity - 10 bytes held, 100 more do not fit and none of them are stored.
    ring.append(big.data(), 100, 0);
    EXPECT_EQ(ring.fill(), big.size());
}
