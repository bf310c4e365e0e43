/*
 * Joins an AAC frame whose ADTS header came as a separate record. add keeps a lone header as
 * pending and appends the next record to it. The add after a Frame result first clears the kept
 * frame.
 */
#include "AudioJoiner.h"

namespace korvex {

bool AudioJoiner::isLoneAdtsHeader(const uint8_t* data, size_t size) {
    return data != nullptr && size == kAdtsHeaderSize && data[0] == 0xFF &&
           (data[1] & 0xF0) == 0xF0 && (data[1] & 0x01) == 0x01;
}

AudioJoiner::Result AudioJoiner::add(const uint8_t* data, size_t size) {
    if (complete_) {
        frame_.clear();
        complete_ = false;
    }
    if (isLoneAdtsHeader(data, size)) {
        frame_.assign(data, data + size);
        return Result::Pending;
    }
    if (frame_.size() + size > kMaxFrame) {
        frame_.clear();
        return Result::TooLong;
    }
    frame_.insert(frame_.end(), data, data + size);
    complete_ = true;
    return Result::Frame;
}

} // namespace korvex
