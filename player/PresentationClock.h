// The render thread's scaled playback clock: decides when a picture's capture time is due and
// re-anchors itself on jumps in the recording's time.
#pragma once

#include "PlayMode.h"

#include <array>
#include <cstdint>
#include <functional>

namespace korvex::player {

class PresentationClock {
public:
    enum class Verdict { Present, Wait };
    using MonotonicMs = std::function<int64_t()>;

    // `now`: a monotonic millisecond clock (injectable so the rules can be checked without
    // waiting).
    explicit PresentationClock(MonotonicMs now);

    // A fresh start: no reference, re-anchor on the next picture.
    void reset();
    // Re-anchor on the next picture (play, fast modes, seeks).
    void requestResync();
    // Re-anchor on the next picture after a pause.
    void setResume() { resume_ = true; }
    // Speed factor of the last decision (0 at a fresh start).
    float lastFactor() const { return lastFactor_; }
    void setLastFactor(float f) { lastFactor_ = f; }

    // Forward play: is a picture captured at `t` due on a clock running at `factor`?
    Verdict forward(int64_t t, float factor);
    // Reverse play: the clock runs backwards at factor x 0.8.
    Verdict reverse(int64_t t, float factor);
    // A picture was dropped (odd frame in fast mode, undecodable picture).
    void dropped() { notDueSeen_ = false; }
    // A picture was presented; true when it is the first one after a re-anchoring.
    bool presented(int channel, int64_t t, bool reverse);

    int64_t base() const { return base_; }
    int64_t lastPresented() const { return lastPresented_; }
    bool resyncPending() const { return resync_; }

private:
    int64_t elapsed() const { return now_() - timerStart_; }
    void restartTimer() { timerStart_ = now_(); }

    MonotonicMs now_;
    int64_t timerStart_ = 0;
    int64_t base_ = 0; // capture time the clock is anchored on; 0: none
    int64_t lastPresented_ = 0;
    std::array<int64_t, kVideoSlots> channelPresented_{};
    float lastFactor_ = 0.0f;
    bool resync_ = true;
    bool resume_ = false;
    // Some channel's picture was found not yet due since the last presentation or drop.
    bool notDueSeen_ = false;
};

} // namespace korvex::player
