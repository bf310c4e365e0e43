/*
 * Finds where reading resumes after a seek. Forward, it scans the file-ordered list for the first
 * record at or after the time, then steps back to the nearest channel-0 video key frame. Backward,
 * it walks the newest-first order to the first record at or before the time, then steps forward in
 * that order to a key frame.
 */
#include "RecordSeek.h"

namespace korvex {

namespace {

// Audio records also sit on channel 0 with frame index 0; only a video frame is a restart point.
bool isChannel0KeyFrame(const RecordHeader& h) {
    return h.type == kRecordVideo && h.channel == 0 && h.frameIndex == 0;
}

int64_t secondsOf(const RecordHeader& h) {
    // Read as signed 32 bits, so values above INT32_MAX compare as negative times.
    return static_cast<int32_t>(h.sec);
}

std::optional<size_t> keyFrameAtOrBefore(const std::vector<RecordHeader>& list, size_t from) {
    // Counts i down from `from` to 0 inclusive without unsigned wraparound.
    for (size_t i = from + 1; i-- > 0;)
        if (isChannel0KeyFrame(list[i]))
            return i;
    return std::nullopt;
}

// `at(i)` is the i-th of `size` records.
template <typename At> std::optional<size_t> keyFrameAtOrAfter(size_t size, size_t from, At at) {
    for (size_t i = from; i < size; ++i)
        if (isChannel0KeyFrame(at(i)))
            return i;
    return std::nullopt;
}

} // namespace

std::optional<size_t> seekForwardIndex(const std::vector<RecordHeader>& list, int64_t time) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (secondsOf(list[i]) >= time) {
            if (auto key = keyFrameAtOrBefore(list, i))
                return key;
            return keyFrameAtOrAfter(list.size(), i,
                                     [&](size_t k) -> const RecordHeader& { return list[k]; });
        }
    }
    return std::nullopt;
}

std::optional<size_t> seekBackwardIndex(const std::vector<RecordHeader>& playList,
                                        const BackwardOrder& order, int64_t time) {
    auto at = [&](size_t k) -> const RecordHeader& { return playList[order[k]]; };
    for (size_t i = 0; i < order.size(); ++i)
        if (secondsOf(at(i)) <= time)
            return keyFrameAtOrAfter(order.size(), i, at);
    return std::nullopt;
}

} // namespace korvex
