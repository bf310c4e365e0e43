// Bank video as the store hands it out: every frame, with the prefix the store puts in front,
// decodes through libavcodec for every family of resolution codes.
#include "Decoding.h"
#include "Forge.h"
#include "Reader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace korvex;

// Writes a card with one bank, opens it through Reader and reads every record in play order. Each
// channel's video goes to its own decoder with no header added, so whatever the store prefixes
// must be enough to decode on its own.
TEST(ReaderFramesDecode, EveryBankFrameDecodesAsTheStoreHandsItOut) {
    struct Case {
        uint8_t code;
        QSize picture;
    } cases[] = {
        {13, {1920, 1088}}, // fixed 1080 header, slices only
        {14, {1280, 720}},  // fixed 720 header
        {30, {960, 576}},   // fixed 576 header
        {2, {640, 480}},    // parameter sets in band
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.code));
        QTemporaryDir dir;
        forge::BankCardLayout card;
        card.bankSize = 8u << 20;
        card.channelCount = 2;
        card.payloads = forge::encodedPayloadSource();
        forge::ForgeBank bank;
        bank.serial = 1;
        bank.startTime = 1797000000;
        bank.durationSec = 2;
        bank.channels = 2;
        bank.channelInfo = 2;
        // The two bank channels use the same resolution code, so both must decode to c.picture.
        bank.framesPerChannel = 45; // a group and a half: key frames at 0 and 30
        bank.resolution[0] = bank.resolution[1] = c.code;
        card.banks = {bank};
        ASSERT_EQ(forge::writeBankCard(dir.path(), card), 0);

        Reader reader;
        ASSERT_EQ(reader.openIndex(dir.path()), 0);
        ASSERT_EQ(reader.scanBanks(dir.path()), 1);
        ASSERT_EQ(reader.loadBank(0, reader.bankCatalogue()[0], false, false, 0), 0);

        std::map<int, std::unique_ptr<test::Decoder>> decoders;
        // A 4 MiB buffer receives each record. readNextRecord returns the number of bytes written,
        // or kEndOfPlayList at the end.
        std::vector<uint8_t> frame(4 << 20);
        RecordHeader header{};
        int videoRecords = 0;
        const int errorsBefore = test::loggedErrors();
        for (;;) {
            const uint32_t n = reader.readNextRecord(frame.data(), frame.size(), &header);
            if (n == Reader::kEndOfPlayList)
                break;
            // Non-video records in the play list are skipped.
            if (header.type != kRecordVideo)
                continue;
            ++videoRecords;
            // Decoders are created the first time a channel appears, so each channel keeps its own
            // reference state.
            auto& decoder = decoders[header.channel];
            if (!decoder)
                decoder = std::make_unique<test::Decoder>(AV_CODEC_ID_H264);
            EXPECT_TRUE(decoder->decode(QByteArray(reinterpret_cast<char*>(frame.data()), int(n))))
                << "channel " << int(header.channel) << " frame index " << int(header.frameIndex);
        }
        // 2 channels × 45 frames gives 90 video records.
        EXPECT_EQ(videoRecords, 90);
        ASSERT_EQ(decoders.size(), 2u);
        for (auto& [channel, decoder] : decoders) {
            ASSERT_TRUE(decoder->flush());
            ASSERT_EQ(decoder->pictures.size(), 45u) << "channel " << channel;
            EXPECT_EQ(decoder->pictures[0].width, c.picture.width());
            EXPECT_EQ(decoder->pictures[0].height, c.picture.height());
            // The first two pictures must differ, which shows the P frame after the key frame was
            // applied.
            EXPECT_FALSE(decoder->pictures[0] == decoder->pictures[1]);
        }
        EXPECT_EQ(test::loggedErrors(), errorsBefore);
    }
}
