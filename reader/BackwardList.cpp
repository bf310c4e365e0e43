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

// One channel's (or the G-sensor records') entries in the order they are merged.
struct Source {
    std::vector<uint32_t> entries;
    size_t cursor = 0;
    bool done() const { return cursor >= entries.size(); }
    uint32_t current() const { return entries[cursor]; }
};

// A channel's frames in file order, cut into groups at each key frame.
struct ChannelGroups {
    std::vector<uint32_t> frames;
    std::vector<size_t> groupStarts; // index into `frames` of each group's key frame

    // Newest group first, each group's frames in forward order.
    std::vector<uint32_t> backwardOrder() const {
        std::vector<uint32_t> out;
        out.reserve(frames.size());
        size_t end = frames.size();
        for (size_t g = groupStarts.size(); g-- > 0;) {
            out.insert(out.end(), frames.begin() + static_cast<std::ptrdiff_t>(groupStarts[g]),
                       frames.begin() + static_cast<std::ptrdiff_t>(end));
            end = groupStarts[g];
        }
        return out;
    }
};

} // namespace

BackwardOrder buildBackwardList(const std::vector<RecordHeader>& playList) {
    std::array<ChannelGroups, kBackwardChannels> groups;
    std::vector<uint32_t> gsensorForward;
    size_t count = 0;

    for (size_t i = 0; i < playList.size(); ++i) {
        const RecordHeader& h = playList[i];
        const auto position = static_cast<uint32_t>(i);
        if (h.type == kRecordVideo && h.channel < kBackwardChannels) {
            ChannelGroups& channel = groups[h.channel];
            // A group is opened by its key frame, so a gap in the frame indexes cannot push a
            // frame into the older group; frames before the first key frame belong to none.
            if (h.frameIndex == 0)
                channel.groupStarts.push_back(channel.frames.size());
            if (channel.groupStarts.empty())
                continue;
            channel.frames.push_back(position);
            ++count;
        } else if (h.type == kRecordGSensor) {
            gsensorForward.push_back(position);
            ++count;
        }
    }
    BackwardOrder backward;
    if (count == 0)
        return backward;

    std::array<Source, kBackwardChannels> channels;
    for (int c = 0; c < kBackwardChannels; ++c) {
        channels[c].entries = groups[c].backwardOrder();
        groups[c] = ChannelGroups{};
    }
    Source gsensor;
    gsensor.entries.assign(gsensorForward.rbegin(), gsensorForward.rend());
    const size_t limit = count > kLeftOut ? count - kLeftOut : count;
    backward.reserve(limit);
    auto timeOf = [&](const Source& s) { return timeMs(playList[s.current()]); };

    // Each pass adds at least one entry or ends the merge, and costs one look at every source:
    // the whole merge is linear in the number of records.
    while (backward.size() < limit) {
        const size_t before = backward.size();
        Source* candidate = nullptr;
        for (Source& channel : channels) {
            if (channel.done())
                continue;
            if (playList[channel.current()].frameIndex != 0) {
                // Frames of a group follow their key frame at once.
                if (backward.size() < limit) {
                    backward.push_back(channel.current());
                    ++channel.cursor;
                }
            } else if (candidate == nullptr || timeOf(channel) > timeOf(*candidate)) {
                candidate = &channel;
            }
        }
        if (!gsensor.done() && (candidate == nullptr || timeOf(gsensor) > timeOf(*candidate)))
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
