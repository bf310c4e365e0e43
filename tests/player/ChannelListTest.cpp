/*
 * Checks that paddedChannelList pads a channel table with filler channels up to the slot count for
 * its size, and that any channel without a picture width plays at 1280 x 720.
 */
#include "ChannelList.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(ChannelList, PadsToTheSlotCountOfTheChannelCount) {
    const struct {
        int channels;
        int slots;
    } table[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 9}, {8, 9}};
    for (const auto& row : table) {
        ChannelTable channels;
        for (int i = 0; i < row.channels; ++i)
            channels.push_back({i, 640, 360});
        const ChannelTable list = paddedChannelList(channels);
        ASSERT_EQ(static_cast<int>(list.size()), row.slots) << row.channels << " channels";
        for (int i = 0; i < row.slots; ++i) {
            const bool real = i < row.channels;
            EXPECT_EQ(list[i].number, i);
            EXPECT_EQ(list[i].width, real ? 640 : 1280) << "slot " << i;
            EXPECT_EQ(list[i].height, real ? 360 : 720) << "slot " << i;
        }
    }
}

TEST(ChannelList, ChannelWithoutPictureSizePlaysIn720p) {
    // Channel 1 has a height but no width; the whole size is replaced, not only the width.
    const ChannelTable list = paddedChannelList({{0, 640, 360}, {1, 0, 480}});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (ChannelInfo{0, 640, 360}));
    EXPECT_EQ(list[1], (ChannelInfo{1, 1280, 720}));
}

} // namespace
} // namespace korvex
