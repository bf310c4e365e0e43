// Reassembles AAC frames of MP4 recordings whose 7-byte ADTS header arrives as a record of its
// own, ahead of the record with the frame's data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvex {

class AudioJoiner {
public:
    // Longest joined frame; an AAC frame of one channel never comes near it.
    static constexpr size_t kMaxFrame = 2000;
    static constexpr size_t kAdtsHeaderSize = 7;

    enum class Result {
        Pending, // a lone ADTS header was kept; nothing to write yet
        Frame,   // frame() holds the frame to write
        TooLong, // the joined frame would exceed kMaxFrame; dropped
    };

    // The frame of a Frame result stays in frame() until the next add().
    Result add(const uint8_t* data, size_t size);
    const std::vector<uint8_t>& frame() const { return frame_; }
    void reset() {
        frame_.clear();
        complete_ = false;
    }

    // A record of exactly an ADTS header: 7 bytes opening with the 12-bit sync word and
    // announcing no CRC. A raw AAC frame may be 7 bytes long too, so the length alone is no test.
    static bool isLoneAdtsHeader(const uint8_t* data, size_t size);

private:
    std::vector<uint8_t> frame_;
    bool complete_ = false;
};

} // namespace korvex
