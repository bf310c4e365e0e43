#include "RecordSeek.h"

namespace korvex {

namespace {

// Audio records also sit on channel 0 with frame index 0; only a video frame is a restart point.
bool isChannel0KeyFrame(const RecordHeader& h) {
    return h.type == kRecordVideo && h.channel == 0 && h.frameIndex == 0;
}

int64_t secondsOf(const RecordHeader& h) {
    return static_cast<int32_t>(h.sec);
}

std::optional<size_t> keyFrameAtOrBefore(const std::vector<RecordHeader>& list, size_t from) {
    for (size_t i = from + 1; i-- > 0;)
        if (isChannel0KeyFrame(list[i]))
            return i;
    return std::nullopt;
}

std::optional<size_t> keyFrameAtOrAfter(const std::vector<RecordHeader>& list, size_t from) {
    for (size_t i = from; i < list.size(); ++i)
        if (isChannel0KeyFrame(list[i]))
            return i;
    return std::nullopt;
}

} // namespace

std::optional<size_t> seekForwardIndex(const std::vector<RecordHeader>& list, int64_t time) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (secondsOf(list[i]) >= time) {
            if (auto key = keyFrameAtOrBefore(list, i))
                return key;
            return keyFrameAtOrAfter(list, i);
        }
    }
    return std::nullopt;
}

std::optional<size_t> seekBackwardIndex(const std::vector<RecordHeader>& list, int64_t time) {
    for (size_t i = 0; i < list.size(); ++i)
        if (secondsOf(list[i]) <= time)
            return keyFrameAtOrAfter(list, i);
    return std::nullopt;
}

} // namespace korvex
