/*
 * Checks the muxer's process-wide slot table. Open takes the lowest free slot and records the
 * owner name, and Close frees the slot and nulls the caller's pointer. The table itself goes away
 * when the last slot closes and comes back with the next Open. The tests also show which handles
 * Open and Close refuse, and that a handle whose Create failed refuses Write and Finalize but
 * still closes.
 */
#include "velsor_av_muxer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MuxerSlots, ThirtyThirdOpenFailsAndAFreedSlotIsReused) {
    // One handle per slot, all filled in the loop below.
    std::vector<BRIX_AV_MUX_HANDLE*> handles(BRIX_AV_MUX_MAX_SLOT, nullptr);
    for (int i = 0; i < BRIX_AV_MUX_MAX_SLOT; i++) {
        ASSERT_EQ(0, BRIX_AV_MUX_Open(&handles[i], ("owner" + std::to_string(i)).c_str()));
        // Slots are handed out in order, so handle i sits in slot i.
        EXPECT_EQ(i, handles[i]->slot);
        EXPECT_EQ(0, BRIX_AV_MUX_IsCreated(handles[i]));
    }
    EXPECT_EQ(BRIX_AV_MUX_MAX_SLOT, BRIX_AV_MUX_SlotCount());

    BRIX_AV_MUX_HANDLE* extra = nullptr;
    // With every slot taken, Open fails and leaves the out pointer null.
    EXPECT_EQ(-1, BRIX_AV_MUX_Open(&extra, "extra"));
    EXPECT_EQ(nullptr, extra);

    ASSERT_EQ(0, BRIX_AV_MUX_Close(&handles[5]));
    EXPECT_EQ(nullptr, handles[5]);
    // Slots 3 and 5 are free now.
    ASSERT_EQ(0, BRIX_AV_MUX_Close(&handles[3]));
    ASSERT_EQ(0, BRIX_AV_MUX_Open(&extra, "extra"));
    EXPECT_EQ(3, extra->slot); // the lowest free slot
    EXPECT_STREQ("extra", extra->owner);
    handles[3] = extra;

    for (auto& h : handles) {
        if (h != nullptr) {
            EXPECT_EQ(0, BRIX_AV_MUX_Close(&h));
        }
    }
    // The last Close removes the process state; the next Open creates it again.
    EXPECT_EQ(0, BRIX_AV_MUX_SlotCount());
    BRIX_AV_MUX_HANDLE* again = nullptr;
    // A null owner name is stored as Unknown.
    ASSERT_EQ(0, BRIX_AV_MUX_Open(&again, nullptr));
    EXPECT_STREQ("Unknown", again->owner);
    EXPECT_EQ(0, again->slot);
    EXPECT_EQ(1, BRIX_AV_MUX_SlotCount());
    EXPECT_EQ(0, BRIX_AV_MUX_Close(&again));
}

TEST(MuxerSlots, OpenAndCloseRefuseBadHandles) {
    BRIX_AV_MUX_HANDLE* handle = nullptr;
    EXPECT_EQ(-1, BRIX_AV_MUX_Open(nullptr, "x"));
    // A 300-character owner is cut to fit the field with its terminator, leaving OWNER_LEN - 1
    // characters.
    ASSERT_EQ(0, BRIX_AV_MUX_Open(&handle, std::string(300, 'o').c_str()));
    EXPECT_EQ(size_t(BRIX_AV_MUX_OWNER_LEN - 1), std::string(handle->owner).size());
    BRIX_AV_MUX_HANDLE* same = handle;
    EXPECT_EQ(-1, BRIX_AV_MUX_Open(&same, "x")); // pointer must be null
    // The refused Open took no slot.
    EXPECT_EQ(1, BRIX_AV_MUX_SlotCount());
    // A forged handle that names a taken slot is not its owner.
    BRIX_AV_MUX_HANDLE forged = *handle;
    BRIX_AV_MUX_HANDLE* forgedPtr = &forged;
    // Close refuses the copy and leaves the real slot taken.
    EXPECT_EQ(-1, BRIX_AV_MUX_Close(&forgedPtr));
    EXPECT_EQ(1, BRIX_AV_MUX_SlotCount());
    EXPECT_EQ(0, BRIX_AV_MUX_Close(&handle));
    EXPECT_EQ(-1, BRIX_AV_MUX_Close(&handle)); // already closed
    // A null handle reads as not created.
    EXPECT_EQ(0, BRIX_AV_MUX_IsCreated(nullptr));
}

// Each case spoils one part of a fixed base record. Create must refuse it, and the handle must
// still close and free its slot.
TEST(MuxerSlots, CreateRefusesBadRecordsAndCloseStillFreesTheSlot) {
    struct Case {
        const char* name;
        void (*spoil)(BRIX_AV_MUX_PARAM&);
    };
    // Static because the lambdas capture nothing and are stored as plain function pointers, and
    // p.video must still point at the track after the lambda returns.
    static BRIX_AV_MUX_VIDEO_TRACK video{};
    const Case cases[] = {
        {"unknown_container", [](BRIX_AV_MUX_PARAM& p) { p.container = 7; }},
        {"stream_output",
         [](BRIX_AV_MUX_PARAM& p) {
             p.output = BRIX_AV_MUX_OUTPUT_STREAM;
             p.container = 3;
         }},
        {"negative_count", [](BRIX_AV_MUX_PARAM& p) { p.audio_count = -1; }},
        {"count_without_array",
         [](BRIX_AV_MUX_PARAM& p) {
             p.video_count = 2;
             p.video = nullptr;
         }},
        {"bad_pixel_format",
         [](BRIX_AV_MUX_PARAM& p) {
             video = BRIX_AV_MUX_VIDEO_TRACK{};
             video.codec = BRIX_AV_CODEC_H264;
             video.pix_fmt = 99;
             video.frame_rate = 30;
             video.width = 64;
             video.height = 48;
             p.video = &video;
             p.video_count = 1;
         }},
        {"config_too_long",
         [](BRIX_AV_MUX_PARAM& p) {
             video = BRIX_AV_MUX_VIDEO_TRACK{};
             video.codec = BRIX_AV_CODEC_H264;
             video.pix_fmt = 40;
             video.frame_rate = 30;
             video.width = 64;
             video.height = 48;
             // 5000 bytes of config is refused as too long.
             video.config_len = 5000;
             p.video = &video;
             p.video_count = 1;
         }},
        {"unwritable_path",
         [](BRIX_AV_MUX_PARAM& p) {
             // The folder does not exist, so the output cannot be opened at Create.
             std::snprintf(p.destination.path, 256, "/nonexistent/dir/out");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto param = std::make_unique<BRIX_AV_MUX_PARAM>();
        *param = BRIX_AV_MUX_PARAM{};
        param->container = BRIX_AV_MUX_CONTAINER_MATROSKA;
        // The default destination; each case's spoil runs after this and may replace it.
        std::snprintf(param->destination.path, 256, "/tmp/korvex_never_written");
        c.spoil(*param);
        BRIX_AV_MUX_HANDLE* handle = nullptr;
        ASSERT_EQ(0, BRIX_AV_MUX_Open(&handle, "bad"));
        EXPECT_EQ(-1, BRIX_AV_MUX_Create(handle, param.get()));
        EXPECT_EQ(0, BRIX_AV_MUX_IsCreated(handle));
        const uint8_t byte = 0;
        // A handle whose Create failed refuses writes and Finalize.
        EXPECT_EQ(-1, BRIX_AV_MUX_WriteVideo(handle, 0, 0, 0, &byte, 1, 1));
        EXPECT_EQ(-1, BRIX_AV_MUX_Finalize(handle));
        EXPECT_EQ(0, BRIX_AV_MUX_Close(&handle));
        // Close frees the slot even after a failed Create.
        EXPECT_EQ(0, BRIX_AV_MUX_SlotCount());
    }
}

} // namespace
