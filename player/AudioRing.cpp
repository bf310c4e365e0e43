/*
 * Keeps 16-bit PCM in a fixed 512 KiB circular buffer, tracked by read, write and fill positions,
 * alongside a queue of stretches that each hold one contiguous run's capture time and byte count.
 * append copies bytes in with wraparound and either lengthens the last stretch or opens a new one.
 * take and drop both go through consume, which moves the read position and eats stretches from the
 * front, moving their start times forward so frontTimeMs follows the next byte to play. configure
 * empties the ring, so it must come before any append that relies on the rate.
 */
#include "AudioRing.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korvex::player {

namespace {
// Sound continuing within this of where the previous stretch ends counts as contiguous.
constexpr int64_t kContiguousMs = 200;
} // namespace

void AudioRing::configure(double bytesPerMs) {
    // The floor of 1 keeps the divisions in consume, append and msFor finite; times stored under
    // an old rate would be wrong under the new one, so everything is cleared.
    bytesPerMs_ = std::max(1.0, bytesPerMs);
    reset();
}

void AudioRing::reset() {
    read_ = write_ = fill_ = 0;
    stretches_.clear();
    std::fill(buffer_.begin(), buffer_.end(), 0);
}

size_t AudioRing::bytesFor(int64_t ms) const {
    if (ms <= 0)
        return 0;
    // Whole 16-bit samples of every channel: keep to an even count of 4-byte units.
    const size_t bytes = static_cast<size_t>(std::llround(double(ms) * bytesPerMs_));
    // Example: 10 ms at 16.5 bytes per ms rounds to 165, and the mask lowers it to 164.
    return bytes & ~size_t{3};
}

void AudioRing::append(const uint8_t* data, size_t size, int64_t timeMs) {
    if (size == 0)
        return;
    // Written as a subtraction so fill_ plus size cannot overflow; a block that does not fit is
    // refused whole, never cut.
    if (size > kCapacity - fill_) {
        qDebug("AudioRing: %zu bytes of sound dropped, the ring is full", size);
        return;
    }
    if (!stretches_.empty()) {
        Stretch& last = stretches_.back();
        const double end = last.timeMs + double(last.bytes) / bytesPerMs_;
        // Example at 16 bytes per ms: a stretch from 1000 ms holding 3200 bytes ends at 1200 ms,
        // so data stamped 1350 ms joins it, and -1 marks that no new stretch is needed.
        if (std::fabs(double(timeMs) - end) <= kContiguousMs) {
            last.bytes += size;
            timeMs = -1;
        }
    }
    // An empty list always gets a stretch, with a negative time clamped to 0.
    if (timeMs >= 0 || stretches_.empty())
        stretches_.push_back({double(std::max<int64_t>(timeMs, 0)), size});
    // Copies up to the buffer's end, then the rest from offset 0; without a wrap the second copy
    // is zero bytes.
    const size_t first = std::min(size, kCapacity - write_);
    std::memcpy(buffer_.data() + write_, data, first);
    std::memcpy(buffer_.data(), data + first, size - first);
    write_ = (write_ + size) % kCapacity;
    fill_ += size;
}

void AudioRing::consume(uint8_t* out, size_t size) {
    if (out != nullptr) {
        const size_t first = std::min(size, kCapacity - read_);
        std::memcpy(out, buffer_.data() + read_, first);
        std::memcpy(out + first, buffer_.data(), size - first);
    }
    read_ = (read_ + size) % kCapacity;
    fill_ -= size;
    size_t left = size;
    // Bytes leave in stretch order, so each front stretch is used up before the next one's time
    // moves.
    while (left > 0 && !stretches_.empty()) {
        Stretch& s = stretches_.front();
        const size_t used = std::min(left, s.bytes);
        s.bytes -= used;
        s.timeMs += double(used) / bytesPerMs_;
        left -= used;
        if (s.bytes == 0)
            stretches_.pop_front();
    }
}

size_t AudioRing::take(uint8_t* out, size_t size) {
    size = std::min(size, fill_);
    consume(out, size);
    return size;
}

size_t AudioRing::drop(size_t size) {
    size = std::min(size, fill_);
    consume(nullptr, size);
    return size;
}

int64_t AudioRing::frontTimeMs() const {
    return stretches_.empty() ? 0 : static_cast<int64_t>(stretches_.front().timeMs);
}

} // namespace korvex::player
