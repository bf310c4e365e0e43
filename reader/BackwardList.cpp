#include "BackwardList.h"

#include <array>
#include <cstddef>

namespace korvex {

namespace {

constexpr int kBackwardChannels = 8;
constexpr size_t kLeftOut = 4;

int64_t timeMs(const RecordHeader& h) {
    return int64_t{h.sec} * 1000 + h.usec / 1000;
}

struct Source {
    std::vector<RecordHeader> entries;
    size_t cursor = 0;
    bool done() const { return cursor >= entries.size(); }
    const RecordHeader& current() const { return entries[cursor]; }
};

} // namespace

std::vector<RecordHeader> buildBackwardList(const std::vector<RecordHeader>& playList) {
    std::array<Source, kBackwardChannels> channels;
    std::array<size_t, kBackwardChannels> groupLength{};
    std::array<bool, kBackwardChannels> started{};
    std::vector<RecordHeader> gsensorNewestFirst;
    size_t count = 0;

    for (const RecordHeader& h : playList) {
        if (h.type == kRecordVideo && h.channel < kBackwardChannels) {
            const int c = h.channel;
            if (h.frameIndex == 0) {
                started[c] = true;
                groupLength[c] = 0;
            }
            if (!started[c])
                continue;
            // Each new group goes in front of the older ones; its frames follow each other. The
            // position is the group's own running length, so a gap in the frame indexes cannot
            // push a frame into the older group.
            auto& list = channels[c].entries;
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(groupLength[c]), h);
            ++groupLength[c];
            ++count;
        } else if (h.type == kRecordGSensor) {
            gsensorNewestFirst.push_back(h);
            ++count;
        }
    }
    std::vector<RecordHeader> backward;
    if (count == 0)
        return backward;
    Source gsensor;
    gsensor.entries.assign(gsensorNewestFirst.rbegin(), gsensorNewestFirst.rend());
    const size_t limit = count > kLeftOut ? count - kLeftOut : count;
    backward.reserve(limit);

    while (backward.size() < limit) {
        const size_t before = backward.size();
        Source* candidate = nullptr;
        for (Source& channel : channels) {
            if (channel.done())
                continue;
            const RecordHeader& h = channel.current();
            if (h.frameIndex != 0) {
                // Frames of a group follow their key frame at once.
                if (backward.size() < limit) {
                    backward.push_back(h);
                    ++channel.cursor;
                }
            } else if (candidate == nullptr || timeMs(h) > timeMs(candidate->current())) {
                candidate = &channel;
            }
        }
        if (!gsensor.done() &&
            (candidate == nullptr || timeMs(gsensor.current()) > timeMs(candidate->current())))
            candidate = &gsensor;
        if (candidate != nullptr && backward.size() < limit) {
            backward.push_back(candidate->current());
            ++candidate->cursor;
        }
        if (backward.size() == before)
            break;
    }
    return backward;
}

} // namespace korvex
