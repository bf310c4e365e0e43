// The clock's due rules on a hand-driven millisecond clock.
#include "PresentationClock.h"

#include <gtest/gtest.h>

using korvex::player::PresentationClock;
using Verdict = PresentationClock::Verdict;

namespace {

constexpr int64_t kT0 = 1797057000000; // a capture time in ms

struct ClockRig {
    int64_t now = 1000;
    PresentationClock clock{[this] { return now; }};

    // Presents the first picture at kT0 and settles the speed factor, as a run starts.
    void anchor(float factor) {
        clock.presented(0, kT0, false);
        ASSERT_EQ(clock.forward(kT0 + 1, factor), Verdict::Present); // new factor re-anchors
        clock.presented(0, kT0 + 1, false);
    }
};

} // namespace

TEST(PresentationClock, ForwardDueTimesFollowTheSpeedFactor) {
    struct Case {
        float factor;
        int64_t wallMs;    // wall time after the anchor
        int64_t pictureMs; // capture time after the anchor
        Verdict expected;
    } cases[] = {
        {1.0f, 33, 34, Verdict::Wait},       {1.0f, 34, 34, Verdict::Present},
        {0.5f, 66, 34, Verdict::Wait},       {0.5f, 68, 34, Verdict::Present},
        {1.5f, 22, 34, Verdict::Wait},       {1.5f, 23, 34, Verdict::Present},
        {1.0f, 100, 900, Verdict::Wait},     // ahead but within a second: wait
        {1.0f, 100, 1200, Verdict::Present}, // more than a second ahead of the clock: re-anchor
        {1.0f, 10, 2600, Verdict::Present},  // a jump of over 2 s: re-anchor, no freeze
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.factor << " " << c.wallMs << " " << c.pictureMs);
        ClockRig rig;
        rig.anchor(c.factor);
        rig.now += c.wallMs;
        EXPECT_EQ(rig.clock.forward(kT0 + 1 + c.pictureMs, c.factor), c.expected);
    }
}

TEST(PresentationClock, JumpsReanchorInsteadOfWaiting) {
    ClockRig rig;
    rig.anchor(1.0f);
    rig.now += 10;
    // 3 s forward: shown at once, and the clock now counts from there.
    ASSERT_EQ(rig.clock.forward(kT0 + 3001, 1.0f), Verdict::Present);
    rig.clock.presented(0, kT0 + 3001, false);
    EXPECT_EQ(rig.clock.base(), kT0 + 3001);
    EXPECT_EQ(rig.clock.forward(kT0 + 3034, 1.0f), Verdict::Wait);
    rig.now += 33;
    EXPECT_EQ(rig.clock.forward(kT0 + 3034, 1.0f), Verdict::Present);
    // Back in time by more than 5 s: shown at once.
    EXPECT_EQ(rig.clock.forward(kT0 - 6000, 1.0f), Verdict::Present);
}

TEST(PresentationClock, SpeedChangeReanchorsOnTheNextPicture) {
    ClockRig rig;
    rig.anchor(1.0f);
    rig.now += 5000; // a long time at 1.0 ...
    // ...then 0.5: the next picture is shown now and the clock restarts from it, so the one
    // after waits its scaled interval instead of everything being due at once.
    ASSERT_EQ(rig.clock.forward(kT0 + 34, 0.5f), Verdict::Present);
    rig.clock.presented(0, kT0 + 34, false);
    EXPECT_EQ(rig.clock.forward(kT0 + 67, 0.5f), Verdict::Wait);
    rig.now += 66;
    EXPECT_EQ(rig.clock.forward(kT0 + 67, 0.5f), Verdict::Present);
}

TEST(PresentationClock, ReverseClockRunsBackwardsAtFourFifths) {
    struct Case {
        float factor;
        int64_t wallMs;
        int64_t pictureBackMs;
        Verdict expected;
    } cases[] = {
        {1.0f, 40, 33, Verdict::Wait},   {1.0f, 42, 33, Verdict::Present},
        {3.0f, 13, 33, Verdict::Wait},   {3.0f, 14, 33, Verdict::Present},
        {1.0f, 400, 330, Verdict::Wait}, {1.0f, 413, 330, Verdict::Present},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.factor << " " << c.wallMs);
        int64_t now = 0;
        PresentationClock clock([&now] { return now; });
        clock.presented(0, kT0, true);
        ASSERT_EQ(clock.reverse(kT0 - 1, c.factor), Verdict::Present);
        clock.presented(0, kT0 - 1, true);
        now += c.wallMs;
        EXPECT_EQ(clock.reverse(kT0 - 1 - c.pictureBackMs, c.factor), c.expected);
    }
}

TEST(PresentationClock, ReverseGapsOverTenSecondsReanchor) {
    int64_t now = 0;
    PresentationClock clock([&now] { return now; });
    clock.presented(0, kT0, true);
    clock.reverse(kT0 - 1, 1.0f);
    clock.presented(0, kT0 - 1, true);
    EXPECT_EQ(clock.reverse(kT0 - 9000, 1.0f), Verdict::Wait);
    EXPECT_EQ(clock.reverse(kT0 - 11000, 1.0f), Verdict::Present);
}

TEST(PresentationClock, ReversePaceHoldsAcrossPresentedPictures) {
    int64_t now = 0;
    PresentationClock clock([&now] { return now; });
    clock.presented(0, kT0, true);
    clock.reverse(kT0 - 1, 1.0f);
    clock.presented(0, kT0 - 1, true);
    int64_t t = kT0 - 1;
    // Thirty pictures 33 ms apart: each becomes due only when the backward clock reaches it,
    // 33 / 0.8 ms of wall time after the one before.
    for (int i = 1; i <= 30; ++i) {
        t -= 33;
        const int64_t dueAt = (int64_t(33) * i * 10 + 7) / 8; // ceil(33 i / 0.8)
        now = dueAt - 2;
        ASSERT_EQ(clock.reverse(t, 1.0f), Verdict::Wait) << i;
        now = dueAt + 1;
        ASSERT_EQ(clock.reverse(t, 1.0f), Verdict::Present) << i;
        clock.presented(0, t, true);
    }
}
