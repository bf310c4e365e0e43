/*
 * Builds the channel table that panes and decoders use, so it never has fewer entries than pane
 * slots: sizes of 0 become 1280 x 720, and indexed default entries fill the grid up to 1, 2, 4 or
 * 9 slots.
 */
#include "ChannelList.h"

#include "Reader.h"

namespace korvex {

int paneSlotsFor(int channelCount) {
    if (channelCount <= 1)
        return 1;
    if (channelCount == 2)
        return 2;
    if (channelCount <= 4)
        return 4;
    return 9;
}

ChannelTable paddedChannelList(const ChannelTable& channels) {
    ChannelTable list = channels;
    for (ChannelInfo& entry : list) {
        if (entry.width == 0 || entry.height == 0) {
            entry.width = kDefaultPictureWidth;
            entry.height = kDefaultPictureHeight;
        }
    }
    // The slot count comes from the original length, and the padding starts at that length, so the
    // channels already given keep their index order.
    const int slotCount = paneSlotsFor(static_cast<int>(channels.size()));
    for (int i = static_cast<int>(list.size()); i < slotCount; ++i)
        list.push_back({i, kDefaultPictureWidth, kDefaultPictureHeight});
    return list;
}

ChannelTable readerChannelList(const Reader& reader) {
    return paddedChannelList(channelTableOf(reader));
}

} // namespace korvex
