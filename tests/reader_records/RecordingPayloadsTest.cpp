// Per-recording media read from their file as they are handed out: backward order, resuming at
// a serial, payload forms (NAL lengths, ADTS), damage found while reading, damaged descriptors.
#include "AnnexB.h"
#include "RecordFixture.h"
#include "RecordPayloads.h"
#include "RecordSeek.h"

#include "velsor_mf2_format.h"

#include <QFile>

using namespace korvex;
using namespace korvex::test;

namespace {

// Milliseconds since kBankStart. For example, sec = kBankStart with usec = 233000 gives 233.
int msOf(const RecordHeader& h) {
    return static_cast<int>(int64_t{h.sec} - kBankStart) * 1000 + static_cast<int>(h.usec / 1000);
}

// "v<channel>:<frame index>@<ms>", "g@<ms>" or "a@<ms>" per record.
std::vector<std::string> describe(const std::vector<Taken>& taken) {
    // Any record that is neither video nor G-sensor is written as "a". For video, the channel and
    // index appear before the time.
    std::vector<std::string> out;
    for (const Taken& t : taken) {
        const std::string at = "@" + std::to_string(msOf(t.header));
        if (t.header.type == kRecordVideo)
            out.push_back("v" + std::to_string(t.header.channel) + ":" +
                          std::to_string(t.header.frameIndex) + at);
        else
            out.push_back((t.header.type == kRecordGSensor ? "g" : "a") + at);
    }
    return out;
}

// Copies the bytes into a QByteArray so they can be compared with record payloads.
QByteArray bytesOf(const std::vector<uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<int>(v.size()));
}

// An Annex-B configuration that opens with a start code. NalLengthsBecomeStartCodes expects a NAL
// length size of 0 for it.
const std::vector<uint8_t> kConfig = {0, 0, 0, 1, 0x40, 0x01, 0x0c, 0xaa};

// One channel, groups of three and two frames, G-sensor data and sound.
Mf2Builder groupsOfFrames() {
    Mf2Builder mf2;
    mf2.videoTrack(1280, 720, kConfig);
    mf2.audioTrack(44100, 2, {0x12, 0x10});
    mf2.dataTrack();
    // Key frames at 0, 100 and 200 ms open three groups: three frames (0–66 ms), two frames
    // (100–133 ms) and three frames (200–266 ms). The audio and data chunks lie between the first
    // and second groups in the file.
    mf2.chunk(MF2_TAG_VIDEO, 0, 0, hevcKeyFrame(1))
        .chunk(MF2_TAG_VIDEO, 0, 33, hevcFrame(2))
        .chunk(MF2_TAG_VIDEO, 0, 66, hevcFrame(3))
        .chunk(MF2_TAG_AUDIO, 0, 1050, adtsFrame(10))
        .chunk(MF2_TAG_DATA, 0, 90, DataPacketBuilder().gsensor({{7000, 10, 20, 30}}).bytes())
        .chunk(MF2_TAG_VIDEO, 0, 100, hevcKeyFrame(4))
        .chunk(MF2_TAG_VIDEO, 0, 133, hevcFrame(5))
        .chunk(MF2_TAG_VIDEO, 0, 200, hevcKeyFrame(6))
        .chunk(MF2_TAG_VIDEO, 0, 233, hevcFrame(7))
        .chunk(MF2_TAG_VIDEO, 0, 266, hevcFrame(8));
    return mf2;
}

class RecordingPayloads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        reader.setMediaKind(kRecordingMedia);
    }
    // Uses EXPECT instead of ASSERT because the helper returns a value; a failed write still fails
    // the test.
    QString write(const Mf2Builder& mf2, const char* name = "REC_0000001.MF2") {
        const QString file = tmp.path() + "/" + name;
        EXPECT_TRUE(mf2.write(file.toStdString()));
        return file;
    }
    // Uses owner 3 and a one-second duration. The ".MF2" suffix chooses the layout, so the ".mp4"
    // files in FragmentedMp4GivesTheSameRecords load as MP4.
    int64_t load(const QString& file, bool backward = false, uint64_t target = 0) {
        return reader.loadRecording(3, descriptorFor(file, file.endsWith(".MF2"), 1), false,
                                    backward, target);
    }

    QTemporaryDir tmp;
    Reader reader;
};

} // namespace

TEST_F(RecordingPayloads, BackwardPlaysTheNewestGroupFirst) {
    ASSERT_GT(load(write(groupsOfFrames()), true), 0);
    // Nine records take part (eight frames, one G-sensor record); the oldest four are left out.
    // The G-sensor record joins as soon as no key frame competes with it.
    const std::vector<Taken> taken = drainBackward(reader);
    EXPECT_EQ(describe(taken),
              (std::vector<std::string>{"v0:0@200", "v0:1@233", "g@90", "v0:2@266", "v0:0@100"}));
    ASSERT_EQ(taken.size(), 5u);
    // The key flag comes with backward reads: the frame at 200 ms opens a group and the frame at
    // 233 ms does not.
    EXPECT_TRUE(taken[0].keyFrame);
    EXPECT_FALSE(taken[1].keyFrame);
    // Payloads come from the file, with the channel's parameter sets in front.
    EXPECT_EQ(taken[0].payload, bytesOf(kConfig) + bytesOf(hevcKeyFrame(6)));
    EXPECT_EQ(taken[3].payload, bytesOf(kConfig) + bytesOf(hevcFrame(8)));
    EXPECT_EQ(taken[4].payload, bytesOf(kConfig) + bytesOf(hevcKeyFrame(4)));

    // Seeking backward lands on the channel-0 key frame at or after the time asked for.
    reader.seek(kBankStart, kPlayReverse);
    // The drain after the seek starts again from the front of the backward list.
    const std::vector<Taken> afterSeek = drainBackward(reader);
    ASSERT_FALSE(afterSeek.empty());
    EXPECT_EQ(msOf(afterSeek.front().header), 200);
}

TEST_F(RecordingPayloads, ALoadResumesAtTheSerialAskedFor) {
    const QString file = write(groupsOfFrames());
    ASSERT_GT(load(file), 0);
    const std::vector<Taken> all = drainForward(reader);
    ASSERT_EQ(all.size(), 10u); // sound, eight frames, one G-sensor record
    // Serials run in read order, so the sixth record's serial marks the middle of the list.
    const uint64_t middle = all[5].header.serial;

    // Reloading with a target serial resumes at that record, so records 5 to 9 come out: five in
    // all.
    ASSERT_GT(load(file, false, middle), 0);
    const std::vector<Taken> forward = drainForward(reader);
    ASSERT_EQ(forward.size(), all.size() - 5);
    EXPECT_EQ(+forward.front().header.serial, middle);

    // Going backward from the same serial gives only records at or before it.
    ASSERT_GT(load(file, true, middle), 0);
    for (const Taken& t : drainBackward(reader))
        EXPECT_LE(+t.header.serial, middle);
}

TEST_F(RecordingPayloads, DamageFoundWhileReadingIsCountedAndPassedOver) {
    const QString file = write(groupsOfFrames());
    ASSERT_GT(load(file), 0);
    // Taken at load time, before the file shrinks.
    const size_t listed = reader.playListSize();
    // The card loses the file's tail after it was listed (pulled out, overwritten).
    QFile f(file);
    // Drops the last 40 bytes, so the end of the final chunk can no longer be read while the list
    // still names it.
    ASSERT_TRUE(f.resize(f.size() - 40));
    const std::vector<Taken> taken = drainForward(reader);
    EXPECT_LT(taken.size(), listed);
    // Every listed record that is not handed out is counted as unreadable, so delivered plus
    // unreadable equals the list size.
    EXPECT_EQ(reader.unreadableRecords(), listed - taken.size());
    EXPECT_GT(reader.unreadableRecords(), 0u);
}

TEST_F(RecordingPayloads, KeyFrameBehindALongSeiUnit) {
    // A supplemental-information unit longer than the scan shows of a chunk, then the IDR slice.
    std::vector<uint8_t> key = {0, 0, 0, 1, 0x4e, 0x01};
    // 6000 filler bytes push the IDR slice beyond the part of the chunk that the scan looks at.
    key.resize(key.size() + 6000, 0x55);
    const std::vector<uint8_t> idr = hevcKeyFrame(9);
    key.insert(key.end(), idr.begin() + 7, idr.end());
    Mf2Builder mf2;
    mf2.videoTrack(1280, 720, kConfig);
    mf2.chunk(MF2_TAG_VIDEO, 0, 0, hevcFrame(1)) // before any key frame: left out
        .chunk(MF2_TAG_VIDEO, 0, 33, key)
        .chunk(MF2_TAG_VIDEO, 0, 66, hevcFrame(2));
    ASSERT_GT(load(write(mf2)), 0);
    // The padded chunk is still found to be a key frame: it takes index 0 and the frame after it
    // takes index 1.
    EXPECT_EQ(describe(drainForward(reader)), (std::vector<std::string>{"v0:0@33", "v0:1@66"}));
}

TEST_F(RecordingPayloads, DamagedDescriptorFieldsAreTakenFromTheStream) {
    Mf2Builder mf2;
    mf2.videoTrack(0x7FFFFFFF, 720, kConfig);
    // The rate and channel values are out of range and there are no configuration bytes, so the
    // audio parameters have to come from the stream.
    mf2.audioTrack(0xDEAD, 0xC1233164, {});
    mf2.chunk(MF2_TAG_VIDEO, 0, 0, hevcKeyFrame(1)).chunk(MF2_TAG_AUDIO, 0, 1000, adtsFrame(12));
    RecordingDescriptor d = descriptorFor(write(mf2), true, 1);
    // The trailer's picture size stands in place of the descriptor's width.
    d.trailer.picture[0] = {1920, 1080};
    ASSERT_GT(reader.loadRecording(0, d, false, false, 0), 0);
    // The ADTS header of the sound says 44.1 kHz stereo; the trailer says 1920 x 1080.
    EXPECT_EQ(reader.audioSampleRate(), 44100);
    EXPECT_EQ(reader.audioChannelCount(), 2);
    uint8_t config[8] = {};
    // The two configuration bytes are rebuilt from the ADTS header of the audio chunk.
    ASSERT_EQ(reader.codecConfigOfFile(config, sizeof config), 2);
    EXPECT_EQ(config[0], 0x12);
    EXPECT_EQ(config[1], 0x10);
    EXPECT_EQ(reader.loadedPictureSize(0), QSize(1920, 1080));
}

TEST_F(RecordingPayloads, FragmentedMp4GivesTheSameRecords) {
    const EncodedStream video = encodeH264(64, 48, 40, 10);
    if (video.packets.empty())
        GTEST_SKIP() << "no H.264 encoder";
    const EncodedStream audio = encodeAac(20);
    // Stamped 0: a fragmented file without edit list starts every track at 0.
    const std::vector<EncodedPacket> data = {
        {DataPacketBuilder().gsensor({{5000, 1, 2, 3}}).bytes(), 0}};
    const std::string plain = (tmp.path() + "/REC_0000001.mp4").toStdString();
    const std::string fragmented = (tmp.path() + "/REC_0000002.mp4").toStdString();
    ASSERT_TRUE(writeMp4(plain, {video}, audio, data));
    ASSERT_TRUE(writeMp4(fragmented, {video}, audio, data, "frag_keyframe+empty_moov"));

    ASSERT_GT(load(QString::fromStdString(plain)), 0);
    const std::vector<Taken> fromIndex = drainForward(reader);
    ASSERT_GT(load(QString::fromStdString(fragmented)), 0);
    const std::vector<Taken> fromPackets = drainForward(reader);
    ASSERT_EQ(fromIndex.size(), fromPackets.size());
    // There is one record for each video and audio packet, plus the single G-sensor record. The
    // plain file is read through its index, and the fragmented one through its packets.
    ASSERT_EQ(fromIndex.size(), video.packets.size() + audio.packets.size() + 1);
    for (size_t i = 0; i < fromIndex.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(+fromIndex[i].header.type, +fromPackets[i].header.type);
        EXPECT_EQ(+fromIndex[i].header.frameIndex, +fromPackets[i].header.frameIndex);
        EXPECT_EQ(msOf(fromIndex[i].header), msOf(fromPackets[i].header));
        EXPECT_EQ(fromIndex[i].payload, fromPackets[i].payload);
    }
}

// ---- payload forms ----

TEST(PayloadForms, NalLengthsBecomeStartCodes) {
    struct Case {
        const char* name;
        std::vector<uint8_t> stored;
        int lengthSize;
        std::vector<uint8_t> annexB; // empty: damaged
    };
    // Each 4-byte length is replaced by a four-byte start code, so {0,0,0,2,...} becomes
    // {0,0,0,1,...}. Shorter lengths make the output grow: the 2-byte case goes from 7 to 11
    // bytes. Either damage case yields an empty result: a length of 9 with only two bytes left, or
    // one stray byte after the last unit.
    const Case cases[] = {
        {"4-byte lengths",
         {0, 0, 0, 2, 0x26, 0x01, 0, 0, 0, 3, 0x02, 0x01, 0x77},
         4,
         {0, 0, 0, 1, 0x26, 0x01, 0, 0, 0, 1, 0x02, 0x01, 0x77}},
        {"2-byte lengths",
         {0, 2, 0x65, 0x88, 0, 1, 0x41},
         2,
         {0, 0, 0, 1, 0x65, 0x88, 0, 0, 0, 1, 0x41}},
        {"1-byte lengths", {1, 0x41, 2, 0x42, 0x43}, 1, {0, 0, 0, 1, 0x41, 0, 0, 0, 1, 0x42, 0x43}},
        {"length past the end", {0, 0, 0, 9, 0x26, 0x01}, 4, {}},
        {"bytes after the last unit", {0, 0, 0, 1, 0x26, 0xee}, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(annexBFromLengthPrefixed(c.stored.data(), c.stored.size(), c.lengthSize),
                  c.annexB);
        // Only 4-byte lengths can be rewritten in place, because a prefix and a start code then
        // have the same size. The bool result reports whether the data was damaged.
        if (c.lengthSize == 4) {
            std::vector<uint8_t> inPlace = c.stored;
            EXPECT_EQ(lengthPrefixedToAnnexB(inPlace.data(), inPlace.size()), !c.annexB.empty());
            if (!c.annexB.empty())
                EXPECT_EQ(inPlace, c.annexB);
        }
    }
    // avcC keeps lengthSizeMinusOne in byte 4, hvcC in byte 21; Annex-B configuration has none.
    std::vector<uint8_t> avcC = {1, 0x64, 0, 0x1f, 0xfd, 0xe1};
    std::vector<uint8_t> hvcC(23, 0);
    hvcC[0] = 1;
    hvcC[21] = 0x0f;
    // For avcC, 0xfd & 3 = 1, plus one, gives 2. For hvcC, 0x0f & 3 = 3, plus one, gives 4. An
    // Annex-B configuration gives 0.
    EXPECT_EQ(nalLengthSizeOf(kCodecH264, avcC.data(), avcC.size()), 2);
    EXPECT_EQ(nalLengthSizeOf(kCodecH265, hvcC.data(), hvcC.size()), 4);
    EXPECT_EQ(nalLengthSizeOf(kCodecH265, kConfig.data(), kConfig.size()), 0);
}

TEST(PayloadForms, AdtsHeaderFromTheAudioConfiguration) {
    struct Case {
        std::vector<uint8_t> config;
        bool usable;
        int rate;
        int channels;
    };
    // Each usable configuration is turned into ADTS fields, then into a header with frame length
    // 300, then parsed back through the header reader.
    const Case cases[] = {
        {{0x12, 0x10}, true, 44100, 2},                // AAC-LC
        {{0x11, 0x88}, true, 48000, 1},                //
        {{0x14, 0x08}, true, 16000, 1},                //
        {{0x2b, 0x92, 0x08, 0x00}, false, 0, 0},       // object type 5: not in ADTS
        {{0x17, 0x80, 0x00, 0x00, 0x00}, false, 0, 0}, // explicit frequency
        {{0x12}, false, 0, 0},                         // cut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.config));
        AdtsFields fields;
        ASSERT_EQ(adtsFieldsOfConfig(c.config.data(), c.config.size(), &fields), c.usable);
        if (!c.usable)
            continue;
        uint8_t header[kAdtsHeaderSize];
        ASSERT_TRUE(writeAdtsHeader(fields, 300, header));
        // Read back the way a decoder does.
        AdtsFields back;
        ASSERT_TRUE(adtsFieldsOfHeader(header, sizeof header, &back));
        EXPECT_EQ(adtsSampleRate(back.rateIndex), c.rate);
        EXPECT_EQ(back.channelConfig, c.channels);
        // The ADTS profile field stores the object type minus one, so AAC-LC (type 2) reads back
        // as 1.
        EXPECT_EQ(back.profile, 1);
        // The 13-bit frame length spans the low two bits of byte 3, all of byte 4 and the top
        // three bits of byte 5.
        EXPECT_EQ(((header[3] & 3) << 11) | (header[4] << 3) | (header[5] >> 5), 300);
    }
    AdtsFields lc;
    ASSERT_TRUE(adtsFieldsOfConfig(cases[0].config.data(), 2, &lc));
    uint8_t header[kAdtsHeaderSize];
    // 8192 is 2^13, one past 8191, the largest value 13 bits can hold.
    EXPECT_FALSE(writeAdtsHeader(lc, 8192, header)); // beyond the 13-bit frame length
}
