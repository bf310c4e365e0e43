// The export cursor: its own buffer and list beside playback, and the codec configuration an
// export asks for.
#include "RecordFixture.h"

#include "velsor_mf2_format.h"

#include <cstring>

using namespace korvex;
using namespace korvex::test;

namespace {

// Payloads in the order the reader handed them out.
std::vector<QByteArray> payloadsOf(const std::vector<Taken>& taken) {
    std::vector<QByteArray> out;
    for (const Taken& t : taken)
        out.push_back(t.payload);
    return out;
}

// An audio record stamped sec seconds after kBankStart, with usec, channel and frame index all
// zero.
forge::ForgeRecord audioAt(uint32_t sec, QByteArray payload) {
    return record(kRecordAudio, kBankStart + sec, 0, 0, 0, std::move(payload));
}

} // namespace

class ExportReading : public BankCardTest {};

// Playback reads one record ("a1", 2 bytes) before the export load. Export then drains the second
// bank while playback resumes at "a2" with its own start time and owner. The later load order
// shows that a playback load does not move the export cursor either.
TEST_F(ExportReading, ExportCursorRunsBesidePlayback) {
    forge::ForgeBank first = bankOf({audioAt(1, "a1"), audioAt(2, "a2"), audioAt(3, "a3")}, 1);
    forge::ForgeBank second =
        bankOf({audioAt(61, "b1"), audioAt(62, "b2"), record(kRecordEnd, 0)}, 2);
    // Gives the second unit its own start time, so a wrong result from reader.startTime() would
    // show which unit's timing leaked into playback.
    second.startTime = kBankStart + 60;
    const std::vector<BankEntry> catalogue = writeCard({first, second});
    ASSERT_EQ(catalogue.size(), 2u);

    ASSERT_EQ(reader.loadBank(0, catalogue[0], false, false, 0), 0);
    std::vector<uint8_t> frame(64);
    RecordHeader h{};
    ASSERT_EQ(reader.readNextRecord(frame.data(), frame.size(), &h), 2u);

    ASSERT_EQ(reader.loadBankForExport(catalogue[1], false), 0);
    // The end record is not counted: two records, not three.
    EXPECT_EQ(reader.exportRecordCount(), 2u);
    EXPECT_EQ(reader.exportPosition(), 0u);
    EXPECT_EQ(payloadsOf(drainExport(reader)), (std::vector<QByteArray>{"b1", "b2"}));
    // After draining, the position equals the count.
    EXPECT_EQ(reader.exportPosition(), 2u);

    // Playback goes on where it was, with its own unit's times.
    EXPECT_EQ(payloadsOf(drainForward(reader)), (std::vector<QByteArray>{"a2", "a3"}));
    EXPECT_EQ(reader.startTime(), kBankStart);
    EXPECT_EQ(reader.ownerIndex(), 0);

    // A playback load leaves the export list alone.
    ASSERT_EQ(reader.loadBankForExport(catalogue[0], true), 0);
    ASSERT_EQ(reader.readNextExportRecord(frame.data(), frame.size(), &h), 2u);
    ASSERT_EQ(reader.loadBank(1, catalogue[1], true, false, 0), 0);
    EXPECT_EQ(payloadsOf(drainExport(reader)), (std::vector<QByteArray>{"a2", "a3"}));
}

// The bank holds a video at +10 s, an empty audio at +11, a "late" audio back at +10, an audio at
// +12 and a record of unknown type at +13. Export keeps only the video and the late record, which
// is retyped as out of order. Neither the +12 audio nor the unknown record comes out of export,
// while playback of the same bank returns three records.
TEST_F(ExportReading, ExportParseDropsDamageAndPassesOverEmptyRecords) {
    const std::vector<forge::ForgeRecord> records = {
        videoFrame(0, 0, kBankStart + 10), audioAt(11, ""), audioAt(10, "late"),
        audioAt(12, "dropped"), record(0x1234, kBankStart + 13)};
    const std::vector<BankEntry> catalogue = writeCard({bankOf(records)});
    ASSERT_EQ(catalogue.size(), 1u);
    ASSERT_EQ(reader.loadBankForExport(catalogue[0], false), 0);
    const std::vector<Taken> exported = drainExport(reader);
    // The empty record cannot be told from the end of the list by its byte count: passed over.
    ASSERT_EQ(exported.size(), 2u);
    EXPECT_EQ(+exported[0].header.type, kRecordVideo);
    EXPECT_EQ(+exported[1].header.type, kRecordOutOfOrder);
    EXPECT_EQ(exported[1].payload, "late");

    // The same bank read through playback, for comparison with export.
    ASSERT_EQ(reader.loadBank(0, catalogue[0], false, false, 0), 0);
    EXPECT_EQ(typesOf(drainForward(reader)),
              (std::vector<uint16_t>{kRecordVideo, kRecordAudio, kRecordOutOfOrder}));
}

// Two banks are stored in a smart backup at slots 3 and 1 of a 4-slot file, so their slot order is
// the reverse of their list order. Both export and playback must find each bank's own payload, and
// the end record yields nothing.
TEST_F(ExportReading, ArchiveBanksAreReadWhereTheArchiveHoldsThem) {
    forge::SmbLayout card;
    card.bankSize = kBankSize;
    card.slotsPerFile = 4;
    forge::ForgeBank first = bankOf({audioAt(1, "first"), record(kRecordEnd, 0)}, 7);
    first.slotNumber = 3;
    forge::ForgeBank second = bankOf({audioAt(61, "second"), record(kRecordEnd, 0)}, 8);
    second.slotNumber = 1;
    second.startTime = kBankStart + 60;
    card.banks = {first, second};
    card.dataLength = 40000;
    const QString archive = path("backup.smb");
    ASSERT_EQ(forge::writeSmartBackup(archive, card), 0);
    // openBackupFile returns the number of banks found, two here.
    ASSERT_EQ(reader.openBackupFile(archive), 2);
    const std::vector<BankEntry> catalogue = reader.bankCatalogue();
    ASSERT_EQ(catalogue.size(), 2u);

    // catalogue[0] must be the "first" bank even though it sits in the higher slot.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(reader.loadBankForExport(catalogue[i], true), 0);
        EXPECT_EQ(payloadsOf(drainExport(reader)),
                  std::vector<QByteArray>{i == 0 ? "first" : "second"});
        ASSERT_EQ(reader.loadBank(i, catalogue[i], true, false, 0), 0);
        EXPECT_EQ(payloadsOf(drainForward(reader)),
                  std::vector<QByteArray>{i == 0 ? "first" : "second"});
    }
}

TEST_F(ExportReading, RecordingForExportLeavesPlaybackAlone) {
    ASSERT_EQ(loadOne({audioAt(1, "bank")}), 0);
    Mf2Builder mf2;
    // Unlike the other configuration bytes in these tests, this one is a single short parameter
    // set.
    mf2.videoTrack(1280, 720, {0, 0, 0, 1, 0x40});
    mf2.audioTrack(48000, 1, {0x11, 0x88});
    // The audio chunk is at 1100 ms, after the video key frame at 0 ms; both come out in that
    // order with the export owner index 4.
    mf2.chunk(MF2_TAG_VIDEO, 0, 0, hevcKeyFrame(1)).chunk(MF2_TAG_AUDIO, 0, 1100, adtsFrame(10));
    const QString file = path("REC_0000003_20261212-153000_NDPP-------.MF2");
    ASSERT_TRUE(mf2.write(file.toStdString()));
    // A result above zero means the recording loaded; playback of the bank loaded just before must
    // stay untouched.
    ASSERT_GT(reader.loadRecordingForExport(4, descriptorFor(file, true, 60), false), 0);

    const std::vector<Taken> exported = drainExport(reader);
    ASSERT_EQ(exported.size(), 2u);
    EXPECT_EQ(+exported[0].header.type, kRecordVideo);
    EXPECT_EQ(+exported[0].header.owner, 4);
    EXPECT_EQ(+exported[1].header.type, kRecordAudio);
    // The sample rate comes from the MF2 audio track descriptor.
    EXPECT_EQ(reader.audioSampleRate(), 48000);

    EXPECT_EQ(payloadsOf(drainForward(reader)), std::vector<QByteArray>{"bank"});
    EXPECT_EQ(reader.ownerIndex(), 0);
}

// Known picture sizes yield exactly 103 bytes of parameter sets. Any other size, including
// 1920x1088 and 0x0, yields 0 and writes nothing. A buffer one byte short of the set also yields
// 0.
TEST(CodecConfig, ParameterSetsPerPictureSize) {
    struct Case {
        int width;
        int height;
        const char* sets; // hexadecimal; empty: no set for this size
    };
    const Case cases[] = {
        {2560, 1440,
         "00 00 00 01 40 01 0c 01 ff ff 02 20 00 00 03 00 00 03 00 00 03 00 00 03 "
         "00 ba ac 09 00 00 00 01 42 01 01 02 20 00 00 03 00 00 03 00 00 03 00 00 "
         "03 00 ba a0 01 40 20 05 a1 fe 5a ee 44 88 10 2f cf 3c f3 cf 3c f3 cf 3c "
         "f3 cf 3c f3 cf 3c f3 cf 3c f3 cf 3c f3 cb 53 50 10 10 10 08 00 00 00 01 "
         "44 01 c0 f6 b0 33 24"},
        {1920, 1080,
         "00 00 00 01 40 01 0c 01 ff ff 02 20 00 00 03 00 00 03 00 00 03 00 00 03 "
         "00 ba ac 09 00 00 00 01 42 01 01 02 20 00 00 03 00 00 03 00 00 03 00 00 "
         "03 00 ba a0 03 c0 80 10 e7 f9 6b b9 12 20 40 bf 3c f3 cf 3c f3 cf 3c f3 "
         "cf 3c f3 cf 3c f3 cf 3c f3 cf 3c f3 cf 2d 4d 40 40 40 40 20 00 00 00 01 "
         "44 01 c0 f6 b0 33 24"},
        {1280, 720,
         "00 00 00 01 40 01 0c 01 ff ff 02 20 00 00 03 00 00 03 00 00 03 00 00 03 "
         "00 ba ac 09 00 00 00 01 42 01 01 02 20 00 00 03 00 00 03 00 00 03 00 00 "
         "03 00 ba a0 02 80 80 2d 1f e5 ae e4 48 81 02 fc f3 cf 3c f3 cf 3c f3 cf "
         "3c f3 cf 3c f3 cf 3c f3 cf 3c f3 cf 3c b5 35 01 01 01 00 80 00 00 00 01 "
         "44 01 c0 f6 b0 33 24"},
        {1920, 1088, ""},
        {0, 0, ""},
    };
    Reader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        uint8_t out[128];
        // Filling with 0xEE shows any byte written past the returned length or on a zero result.
        std::memset(out, 0xEE, sizeof out);
        const int n = reader.codecConfigForSize(c.width, c.height, out, sizeof out);
        if (*c.sets == '\0') {
            EXPECT_EQ(n, 0);
            EXPECT_EQ(out[0], 0xEE); // untouched
            continue;
        }
        const QByteArray expected = QByteArray::fromHex(c.sets);
        // Checks the hexadecimal table itself first, so a typo in it fails here rather than as a
        // confusing content mismatch.
        ASSERT_EQ(expected.size(), 103);
        ASSERT_EQ(n, 103);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out), n), expected);
        EXPECT_EQ(out[103], 0xEE);
        // With room for 102 bytes the 103-byte set is refused entirely, not cut short.
        EXPECT_EQ(reader.codecConfigForSize(c.width, c.height, out, 102), 0); // too small
    }
}

// A bank holds no recording file, so there is no configuration to copy and the result is 0.
TEST_F(ExportReading, NoAudioConfigurationOnBankMedia) {
    ASSERT_EQ(loadOne({audioAt(1, "bank")}), 0);
    uint8_t out[16] = {};
    EXPECT_EQ(reader.codecConfigOfFile(out, sizeof out), 0);
}
