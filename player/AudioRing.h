// Decoded PCM waiting to be played, with the capture time of every contiguous stretch so the
// player can keep the sound on the picture's time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace korvex::player {

class AudioRing {
public:
    static constexpr size_t kCapacity = 0x80000; // 512 KiB

    // `bytesPerMs`: bytes of one millisecond of sound (rate x channels x 2 / 1000), at least 1.
    void configure(double bytesPerMs);
    // Appends PCM captured from `timeMs` on; bytes that do not fit are dropped (logged once).
    void append(const uint8_t* data, size_t size, int64_t timeMs);
    // Moves up to `size` bytes into `out` (which must hold them); the bytes moved.
    size_t take(uint8_t* out, size_t size);
    // Drops up to `size` bytes from the front; the bytes dropped.
    size_t drop(size_t size);
    // Capture time of the next byte to play; meaningful when not empty.
    int64_t frontTimeMs() const;
    size_t fill() const { return fill_; }
    bool empty() const { return fill_ == 0; }
    void reset();
    size_t bytesFor(int64_t ms) const;
    int64_t msFor(size_t bytes) const { return static_cast<int64_t>(double(bytes) / bytesPerMs_); }

private:
    struct Stretch {
        double timeMs; // fractional: many small takes must not drift
        size_t bytes;
    };
    void consume(uint8_t* out, size_t size);

    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kCapacity);
    size_t read_ = 0;
    size_t write_ = 0;
    size_t fill_ = 0;
    double bytesPerMs_ = 16.0;
    std::deque<Stretch> stretches_;
};

} // namespace korvex::player
