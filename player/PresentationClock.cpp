#include "PresentationClock.h"

#include <QDebug>

namespace korvex::player {

namespace {
constexpr int64_t kBackwardJumpMs = 5000; // further back than this re-anchors at once
constexpr int64_t kForwardJumpMs = 1000;  // a due picture this far ahead re-anchors
constexpr int64_t kAheadOfLastMs = 2000;  // a picture this far after the last re-anchors
constexpr int64_t kAheadOfClockMs = 1000; // ...or this far ahead of the clock
constexpr int64_t kChannelBackMs = 100;   // one channel's time going back re-anchors
constexpr int64_t kReverseGapMs = 10000;  // reverse play waits for gaps up to this
constexpr double kReverseRate = 0.8;
} // namespace

PresentationClock::PresentationClock(MonotonicMs now) : now_(std::move(now)) {
    reset();
}

void PresentationClock::reset() {
    timerStart_ = now_();
    base_ = 0;
    lastPresented_ = 0;
    channelPresented_.fill(0);
    lastFactor_ = 0.0f;
    resync_ = true;
    resume_ = false;
    notDueSeen_ = false;
}

void PresentationClock::requestResync() {
    resync_ = true;
    base_ = 0;
}

PresentationClock::Verdict PresentationClock::forward(int64_t t, float factor) {
    if (resync_ || resume_)
        return Verdict::Present;
    const int64_t scaled = static_cast<int64_t>(static_cast<float>(elapsed()) * factor);
    if (factor != lastFactor_) {
        // A new speed: re-anchor on this picture rather than jump or burst.
        lastFactor_ = factor;
        resync_ = true;
        base_ = t;
        return Verdict::Present;
    }
    if (t + kBackwardJumpMs < lastPresented_) {
        resync_ = true;
        restartTimer();
        base_ = t;
        return Verdict::Present;
    }
    const int64_t now = base_ + scaled;
    if (now >= t) {
        if (t - lastPresented_ > kForwardJumpMs) {
            restartTimer();
            base_ = t;
        }
        return Verdict::Present;
    }
    if (base_ == 0)
        return notDueSeen_ ? Verdict::Wait : Verdict::Present;
    if (t - lastPresented_ > kAheadOfLastMs || t < lastPresented_ || t - now > kAheadOfClockMs) {
        resync_ = true;
        restartTimer();
        base_ = t;
        return Verdict::Present;
    }
    notDueSeen_ = true;
    return Verdict::Wait;
}

PresentationClock::Verdict PresentationClock::reverse(int64_t t, float factor) {
    if (resync_ || resume_)
        return Verdict::Present;
    const float product = static_cast<float>(elapsed()) * factor;
    const int64_t scaled = static_cast<int64_t>(static_cast<double>(product) * kReverseRate);
    if (factor != lastFactor_) {
        lastFactor_ = factor;
        resync_ = true;
        base_ = t;
        return Verdict::Present;
    }
    if (base_ - scaled <= t)
        return Verdict::Present;
    if (base_ == 0)
        return notDueSeen_ ? Verdict::Wait : Verdict::Present;
    const int64_t gap = lastPresented_ - t;
    if (gap <= kReverseGapMs) {
        notDueSeen_ = true;
        return Verdict::Wait;
    }
    resync_ = true;
    base_ = t;
    qDebug("Prev time::%lld", static_cast<long long>(gap));
    return Verdict::Present;
}

bool PresentationClock::presented(int channel, int64_t t, bool reverse) {
    lastPresented_ = t;
    notDueSeen_ = false;
    if (!reverse && channel >= 0 && channel < kVideoSlots) {
        int64_t& previous = channelPresented_[size_t(channel)];
        if (previous > t + kChannelBackMs) {
            restartTimer();
            base_ = t;
        }
        previous = t;
    }
    // Reverse play keeps its anchor: the backward clock runs from where it was last set, so
    // pictures keep coming at the scaled pace instead of as fast as they are decoded.
    bool first = false;
    if (resync_) {
        resync_ = false;
        base_ = t;
        restartTimer();
        first = true;
    }
    if (resume_) {
        base_ = t;
        restartTimer();
        resume_ = false;
    }
    return first;
}

} // namespace korvex::player
