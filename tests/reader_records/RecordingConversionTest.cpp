// Per-recording media converted into records: MP4 through the media library's demuxer, MF2 by
// its own layout.
#include "RecordFixture.h"

#include "velsor_mf2_format.h"

#include <QFile>

#include <algorithm>

using namespace korvex;
using namespace korvex::test;

namespace {

// Converts a header's time into milliseconds since kBankStart. The subtraction is done in 64 bits,
// so a second before kBankStart gives a negative value rather than wrapping around. Example: sec =
// kBankStart + 3 and usec = 266000 give 3000 + 266 = 3266.
int msOf(const RecordHeader& h) {
    return static_cast<int>(int64_t{h.sec} - kBankStart) * 1000 + static_cast<int>(h.usec / 1000);
}

// Keeps the records of one type in their read order. A negative channel, the default, matches
// every channel.
std::vector<Taken> ofType(const std::vector<Taken>& taken, uint16_t type, int channel = -1) {
    std::vector<Taken> out;
    std::copy_if(taken.begin(), taken.end(), std::back_inserter(out), [&](const Taken& t) {
        return t.header.type == type && (channel < 0 || t.header.channel == channel);
    });
    return out;
}

// The size check comes first, so std::equal never reads past the end of a payload that is shorter
// than the prefix.
bool startsWith(const QByteArray& bytes, std::initializer_list<uint8_t> prefix) {
    return bytes.size() >= static_cast<int>(prefix.size()) &&
           std::equal(prefix.begin(), prefix.end(), reinterpret_cast<const uint8_t*>(bytes.data()));
}

// Built in 64 bits, because a second count near kBankStart times one million does not fit in 32
// bits.
int64_t timeUs(const RecordHeader& h) {
    return int64_t{h.sec} * 1000000 + h.usec;
}

// Checks the header fields that every converted record shares. Serials run 0, 1, 2 in read order,
// and owner is the index given to loadRecording. marker28 is 1. rate is 1 for GPS records and 30
// for all others. Times never go backward from one record to the next.
void expectWellFormedList(const std::vector<Taken>& taken, uint16_t owner) {
    for (size_t i = 0; i < taken.size(); ++i) {
        const RecordHeader& h = taken[i].header;
        SCOPED_TRACE(i);
        EXPECT_EQ(+h.serial, i);
        EXPECT_EQ(+h.owner, owner);
        EXPECT_EQ(+h.marker28, 1);
        EXPECT_EQ(+h.rate, h.type == kRecordGps ? 1 : 30);
        if (i > 0) {
            EXPECT_LE(timeUs(taken[i - 1].header), timeUs(h)) << "time order";
        }
    }
}

} // namespace

// Gives each test an empty temporary folder and a fresh Reader. Unlike BankCardTest, no card or
// catalogue is written.
class RecordingConversion : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    std::string path(const char* name) const { return (tmp.path() + "/" + name).toStdString(); }

    QTemporaryDir tmp;
    Reader reader;
};

TEST_F(RecordingConversion, Mp4StreamsBecomeRecords) {
    // 100 frames with a key frame every 10 put the keys at 0, 10, 20 and so on. After the first
    // two frames are dropped and every pts moves back by 2, the keys sit at file frames 8, 18, 28
    // and so on.
    EncodedStream front = encodeH264(64, 48, 100, 10);
    if (front.packets.empty())
        GTEST_SKIP() << "no H.264 encoder";
    // The file starts two frames before a key frame: those frames cannot be decoded.
    front.packets.erase(front.packets.begin(), front.packets.begin() + 2);
    for (EncodedPacket& p : front.packets)
        p.pts -= 2;
    // Guards that the trimmed stream really opens on a frame that is not a key frame.
    ASSERT_FALSE(front.packets.front().key);
    const EncodedStream back = encodeH264(1280, 720, 10, 5);
    const EncodedStream audio = encodeAac(40);
    ASSERT_FALSE(audio.packets.empty());
    const std::vector<EncodedPacket> data = {
        {DataPacketBuilder()
             .gsensor({{5000, 100, 200, 300}, {5040, 110, 205, 310}})
             .gps(3, 3745.5, 12700.25, 10.9, 90.25)
             .bytes(),
         0},
        {DataPacketBuilder().gsensor({{5500, 120, 210, 320}}).bytes(), 500},
        // Later than the trailer's duration + 2 s: stray, dropped.
        {DataPacketBuilder().gps(3, 1, 2, 3, 4).bytes(), 3500},
    };
    const std::string file = path("REC_0000001_20261212-153000_NDPP-------.mp4");
    // Channel numbers follow the vector order: front becomes channel 0 and back becomes channel 1.
    ASSERT_TRUE(writeMp4(file, {front, back}, audio, data));

    reader.setMediaKind(kRecordingMedia);
    const RecordingDescriptor d = descriptorFor(QString::fromStdString(file), false, 1);
    // The owner index is 5 and the descriptor gives a one-second duration. That duration sets the
    // cut-off for stray records at 1 s + 2 s = 3000 ms.
    ASSERT_GT(reader.loadRecording(5, d, false, false, 0), 0);

    EXPECT_EQ(reader.loadedChannelCount(), 2);
    EXPECT_EQ(reader.loadedPictureSize(0), QSize(64, 48));
    EXPECT_EQ(reader.loadedPictureSize(1), QSize(1280, 720));
    EXPECT_EQ(reader.recordingChannelCount(), 2);
    EXPECT_EQ(reader.pictureWidth(1), 1280u);
    EXPECT_EQ(reader.audioSampleRate(), kSampleRate);
    EXPECT_EQ(reader.audioChannelCount(), 2);
    EXPECT_EQ(reader.ownerIndex(), 5);
    EXPECT_EQ(reader.duration(), 1u);
    // Record times below are measured from this start time.
    EXPECT_EQ(reader.startTime(), kBankStart);
    // A forward load builds no backward list.
    EXPECT_EQ(reader.backwardListSize(), 0u);

    const std::vector<Taken> taken = drainForward(reader);
    expectWellFormedList(taken, 5);
    // endTime matches the second of the last record read, which lies at most three seconds in.
    EXPECT_EQ(reader.endTime(), +taken.back().header.sec);
    EXPECT_LE(reader.endTime(), kBankStart + 3);

    // Channel 0: from its first key frame (file frame 8, 266 ms) up to 3000 ms (frame 90).
    const std::vector<Taken> ch0 = ofType(taken, kRecordVideo, 0);
    // File frames 8 to 90 at 30 frames per second give 90 − 8 + 1 = 83 frames. Frame 8 is at 8000
    // / 30 = 266 ms and frame 90 is at 3000 ms. Frame 91, at 3033 ms, is past the cut-off.
    ASSERT_EQ(ch0.size(), 83u);
    EXPECT_EQ(msOf(ch0.front().header), 266);
    EXPECT_EQ(msOf(ch0.back().header), 3000);
    for (size_t i = 0; i < ch0.size(); ++i) {
        // The frame index counts from the last key frame and wraps at the group size of 10. This
        // works because the first kept frame is itself a key frame.
        EXPECT_EQ(+ch0[i].header.frameIndex, i % 10) << i;
        EXPECT_EQ(+ch0[i].header.resolution, 0);
        // Every frame carries the stream's parameter sets in Annex-B form.
        EXPECT_TRUE(startsWith(ch0[i].payload, {0, 0, 0, 1, 0x67})) << i;
        EXPECT_TRUE(ch0[i].payload.contains(QByteArray::fromHex("0000000168"))) << i;
    }
    const std::vector<Taken> ch1 = ofType(taken, kRecordVideo, 1);
    // The 10 back frames end near 300 ms, well inside the cut-off, so all of them are kept. A gop
    // of 5 makes their index wrap at 5.
    ASSERT_EQ(ch1.size(), 10u);
    for (size_t i = 0; i < ch1.size(); ++i) {
        EXPECT_EQ(+ch1[i].header.frameIndex, i % 5);
        EXPECT_EQ(+ch1[i].header.resolution, 14); // 1280 x 720
    }

    const std::vector<Taken> sound = ofType(taken, kRecordAudio);
    // Every AAC packet comes out as exactly one audio record.
    EXPECT_EQ(sound.size(), audio.packets.size());
    for (const Taken& t : sound) {
        EXPECT_EQ(+t.header.channel, 0);
        EXPECT_TRUE(startsWith(t.payload, {0xFF, 0xF1})); // ADTS frames
    }
    uint8_t config[16] = {};
    // Returns the number of configuration bytes copied, which is two here.
    EXPECT_EQ(reader.codecConfigOfFile(config, sizeof config), 2);
    EXPECT_EQ(config[0], 0x12); // AAC-LC, 44.1 kHz, stereo
    EXPECT_EQ(config[1], 0x10);

    const std::vector<Taken> gsensor = ofType(taken, kRecordGSensor);
    // The GPS-only packet at 3500 ms is dropped, so only the two earlier packets give G-sensor
    // records.
    ASSERT_EQ(gsensor.size(), 2u);
    EXPECT_EQ(gsensor[0].payload.size(), 28);
    EXPECT_EQ(msOf(gsensor[1].header), 500);
    const std::vector<TelemetrySample> samples = reader.gsensorSamples();
    // The three samples are the readings of both packets taken together: two from the packet at 0
    // ms and one from the packet at 500 ms. That is why the third sample's time is 500000 µs.
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(+samples[0].x, 2000);
    EXPECT_EQ(+samples[0].y, 6000);
    EXPECT_EQ(+samples[2].usec, 500000u);
    const std::vector<Taken> gps = ofType(taken, kRecordGps);
    ASSERT_EQ(gps.size(), 1u);
    // The GPS record's payload is a GpsFix structure, not the raw item bytes.
    EXPECT_EQ(gps[0].payload.size(), static_cast<int>(sizeof(GpsFix)));
    EXPECT_EQ(msOf(gps[0].header), 0);
}

TEST_F(RecordingConversion, Mf2TracksBecomeRecords) {
    const std::vector<uint8_t> frontConfig = {0, 0, 0, 1, 0x40, 0x01, 0x0c, 0xaa};
    const std::vector<uint8_t> backConfig = {0, 0, 0, 1, 0x40, 0x01, 0x0c, 0xbb};
    Mf2Builder mf2;
    // Tracks are numbered in the order they are added. The two video tracks become 0 and 1, and
    // they turn into channels 0 and 1.
    mf2.videoTrack(1920, 1080, frontConfig);
    mf2.videoTrack(1280, 720, backConfig);
    mf2.audioTrack(44100, 2, {0x12, 0x10});
    mf2.dataTrack();
    const std::vector<uint8_t> info(88, 0);
    mf2.chunk(MF2_TAG_VIDEO, 0, 0, hevcFrame(1)) // before the first key frame: dropped
        .chunk(MF2_TAG_VIDEO, 0, 33, hevcKeyFrame(2))
        .chunk(MF2_TAG_VIDEO, 1, 40, hevcKeyFrame(3))
        .chunk(MF2_TAG_AUDIO, 0, 1000, adtsFrame(20)) // audio runs 1000 ms ahead
        .chunk(MF2_TAG_DATA, 0, 100,
               DataPacketBuilder().gsensor({{7000, 10, 20, 30}}).gps(2, 1, 2, 3, 4).bytes())
        .chunk(MF2_TAG_VIDEO, 0, 66, hevcFrame(4))
        .chunk(MF2_TAG_INFO, 0, 70, info) // filed with track 0, but no picture
        .chunk(MF2_TAG_VIDEO, 0, 100, hevcFrame(5))
        .chunk(MF2_TAG_VIDEO, 0, 3001, hevcFrame(6)) // past duration + 2 s
        .chunk(MF2_TAG_AUDIO, 0, 1500, adtsFrame(20))
        .chunk(MF2_TAG_VIDEO, 7, 120, hevcKeyFrame(7)); // no such track
    const std::string file = path("REC_0000002_20261212-153000_NDPP-------.MF2");
    ASSERT_TRUE(mf2.write(file));

    reader.setMediaKind(kRecordingMedia);
    // The owner index 2 is what expectWellFormedList checks below.
    ASSERT_GT(reader.loadRecording(2, descriptorFor(QString::fromStdString(file), true, 1), false,
                                   false, 0),
              0);
    const std::vector<Taken> taken = drainForward(reader);
    expectWellFormedList(taken, 2);

    struct Expected {
        uint16_t type;
        uint8_t channel;
        uint8_t frameIndex;
        uint8_t resolution;
        int ms;
    };
    // The audio chunks stamped 1000 and 1500 ms come out at 0 and 500 ms, moved back by the 1000
    // ms lead. At 100 ms the video frame comes before the G-sensor and GPS records, even though
    // the data chunk is earlier in the file. The 1920 x 1080 track gets resolution 15. The dropped
    // chunks leave channel 0's indices at 0, 1 and 2, counted from the key frame at 33 ms.
    const std::vector<Expected> expected = {
        {kRecordAudio, 0, 0, 0, 0},   {kRecordVideo, 0, 0, 15, 33},  {kRecordVideo, 1, 0, 14, 40},
        {kRecordVideo, 0, 1, 15, 66}, {kRecordVideo, 0, 2, 15, 100}, {kRecordGSensor, 0, 0, 0, 100},
        {kRecordGps, 0, 0, 0, 100},   {kRecordAudio, 0, 0, 0, 500},
    };
    ASSERT_EQ(taken.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(+taken[i].header.type, expected[i].type);
        EXPECT_EQ(+taken[i].header.channel, expected[i].channel);
        EXPECT_EQ(+taken[i].header.frameIndex, expected[i].frameIndex);
        EXPECT_EQ(+taken[i].header.resolution, expected[i].resolution);
        EXPECT_EQ(msOf(taken[i].header), expected[i].ms);
    }
    const auto bytes = [](const std::vector<uint8_t>& v) {
        return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<int>(v.size()));
    };
    // Each video payload is its own track's configuration bytes followed by the chunk, so channel
    // 1's frame carries backConfig.
    EXPECT_EQ(taken[1].payload, bytes(frontConfig) + bytes(hevcKeyFrame(2)));
    EXPECT_EQ(taken[3].payload, bytes(frontConfig) + bytes(hevcFrame(4)));
    EXPECT_EQ(taken[2].payload, bytes(backConfig) + bytes(hevcKeyFrame(3)));
    // Audio payloads are the ADTS chunk exactly as stored.
    EXPECT_EQ(taken[0].payload, bytes(adtsFrame(20)));

    EXPECT_EQ(reader.loadedChannelCount(), 2);
    EXPECT_EQ(reader.loadedPictureSize(0), QSize(1920, 1080));
    EXPECT_EQ(reader.audioSampleRate(), 44100);
    const std::vector<TelemetrySample> samples = reader.gsensorSamples();
    // The single G-sensor reading gives one sample.
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(+samples[0].x, 5000);
    EXPECT_EQ(+samples[0].y, 10000);
    uint8_t config[2] = {};
    // A capacity smaller than the two configuration bytes copies nothing and returns 0.
    EXPECT_EQ(reader.codecConfigOfFile(config, 1), 0); // does not fit
    EXPECT_EQ(reader.codecConfigOfFile(config, 2), 2);
    EXPECT_EQ(config[0], 0x12);
}

TEST_F(RecordingConversion, DamagedFilesGiveWhatTheyHold) {
    Mf2Builder cut;
    cut.videoTrack(1920, 1080, {0, 0, 0, 1, 0x40});
    cut.chunk(MF2_TAG_VIDEO, 0, 0, hevcKeyFrame(1))
        .chunk(MF2_TAG_VIDEO, 0, 33, hevcFrame(2), 1000000000); // runs past the file
    const std::string cutFile = path("cut.MF2");
    ASSERT_TRUE(cut.write(cutFile));
    // A 60-second duration keeps the time cut-off from dropping anything.
    ASSERT_GT(reader.loadRecording(0, descriptorFor(QString::fromStdString(cutFile), true, 60),
                                   false, false, 0),
              0);
    EXPECT_EQ(drainForward(reader).size(), 1u);

    const std::string garbage = path("garbage.MF2");
    {
        QFile f(QString::fromStdString(garbage));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 5000 copies of one letter form no valid header for either layout.
        f.write(QByteArray(5000, 'z'));
    }
    struct Case {
        std::string file;
        bool mf2;
    };
    // The garbage file is tried as both MF2 and MP4, and missing files are tried under both
    // layouts. Each load must return less than 1 and must leave nothing to read.
    for (const Case& c : {Case{garbage, true}, Case{garbage, false},
                          Case{path("missing.mp4"), false}, Case{path("missing.MF2"), true}}) {
        SCOPED_TRACE(c.file);
        EXPECT_LT(reader.loadRecording(0, descriptorFor(QString::fromStdString(c.file), c.mf2, 60),
                                       true, false, 0),
                  1);
        EXPECT_TRUE(drainForward(reader).empty());
    }
}
