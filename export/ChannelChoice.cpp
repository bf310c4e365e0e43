/*
 * Lists the channels to export: every channel below channelCount, or the chosen ones in range,
 * with duplicates dropped in first-seen order.
 */
#include "ChannelChoice.h"

namespace korvex {

QList<int> exportChannelList(bool all, const QList<int>& chosen, int channelCount) {
    QList<int> channels;
    if (all) {
        for (int c = 0; c < channelCount; ++c)
            channels << c;
        return channels;
    }
    for (int c : chosen) {
        if (c >= 0 && c < channelCount && !channels.contains(c))
            channels << c;
    }
    return channels;
}

} // namespace korvex
