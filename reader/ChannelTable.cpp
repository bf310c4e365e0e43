/*
 * Builds the channel table from a Reader, one entry per reported channel but never more than
 * kMaxMediaChannels, and compares two tables by picture sizes alone.
 */
#include "ChannelTable.h"

#include "Reader.h"

namespace korvex {

ChannelTable channelTableOf(const Reader& reader) {
    ChannelTable table;
    const int count = reader.channelCount();
    for (int c = 0; c < count && c < kMaxMediaChannels; ++c)
        table.push_back({c, static_cast<int>(reader.pictureWidth(c)),
                         static_cast<int>(reader.pictureHeight(c))});
    return table;
}

bool sameChannelSizes(const ChannelTable& a, const ChannelTable& b) {
    if (a.size() != b.size())
        return false;
    // Channel numbers are not compared, only the sizes position by position.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].width != b[i].width || a[i].height != b[i].height)
            return false;
    return true;
}

} // namespace korvex
