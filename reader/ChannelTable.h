// The channel table panes and decoders are built for: per channel its number and picture size.
#pragma once

#include <vector>

namespace korvex {

class Reader;

struct ChannelInfo {
    int number = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ChannelInfo& o) const {
        return number == o.number && width == o.width && height == o.height;
    }
    bool operator!=(const ChannelInfo& o) const { return !(*this == o); }
};
using ChannelTable = std::vector<ChannelInfo>;

// The store's channels of the media kind it holds, one entry per channel, sizes as reported.
ChannelTable channelTableOf(const Reader& reader);

// Same channel count and, channel by channel, the same picture size.
bool sameChannelSizes(const ChannelTable& a, const ChannelTable& b);

} // namespace korvex
