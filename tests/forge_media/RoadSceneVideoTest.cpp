// Video forged at a bit rate: the road scene is encoded at about the asked rate (so benchmarks
// decode what a recorder writes), still decodes without an error the way the reader feeds it,
// shows the channel and capture time, is textured and moving; without a rate the test pattern
// keeps forged cards small.
#include "Decoding.h"
#include "Forge.h"
#include "H264ParameterSets.h"
#include "RecordFormat.h"
#include "RecordingMedia.h"
#include "TestPattern.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace korvex;
using namespace korvex::forge;
using korvex::test::Decoder;

namespace {

constexpr int kSeconds = 2;
constexpr int kFrames = kSeconds * 30;
constexpr int64_t kRate = 8000000;

// One channel's encoded frames, what the decoder needs before them, and their capture times.
struct Stream {
    AVCodecID codec = AV_CODEC_ID_NONE;
    QByteArray extradata;
    std::vector<QByteArray> frames;
    std::vector<int64_t> timesUs;
    int64_t bytes = 0;
};

Stream bankStream(int64_t rate) {
    ForgeBank b;
    b.startTime = 1797057000;
    b.durationSec = kSeconds;
    b.framesPerChannel = kFrames;
    b.resolution[0] = 13; // 1920 x 1088 under the fixed stream header
    b.audio = b.gps = b.gsensor = false;
    Stream s;
    s.codec = AV_CODEC_ID_H264;
    const QByteArray header = h264::bankStreamHeader(13);
    for (const ForgeRecord& r : planRecords(b, encodedPayloadSource(rate))) {
        if (r.type != kRecordVideo)
            continue;
        s.frames.push_back(header + r.payload);
        s.timesUs.push_back(int64_t(r.sec) * 1000000 + r.usec);
        s.bytes += r.payload.size();
    }
    return s;
}

Stream recordingStream(int64_t rate) {
    ForgeRecording r;
    r.channels = 1;
    r.durationSec = kSeconds;
    r.videoBitrate = rate;
    QString error;
    const auto media = encodeRecordingMedia(r, error);
    Stream s;
    if (!media) {
        ADD_FAILURE() << error.toStdString();
        return s;
    }
    const MediaTrack& track = media->video.at(0);
    s.codec = AV_CODEC_ID_HEVC;
    s.extradata = track.extradata;
    for (const MediaPacket& p : track.packets) {
        s.frames.push_back(p.data);
        s.timesUs.push_back(media->startMs * 1000 + track.millisecondsOf(p.pts) * 1000);
        s.bytes += p.data.size();
    }
    return s;
}

// Mean absolute difference of horizontally neighbouring luma samples in the lower half, where
// the road is: near zero on flat areas, large on texture.
double lowerHalfDetail(const test::Picture& p) {
    int64_t sum = 0, n = 0;
    for (int y = p.height / 2; y < p.height; y += 4)
        for (int x = 0; x + 1 < p.width; ++x, ++n)
            sum += std::abs(int(p.at(x + 1, y)) - int(p.at(x, y)));
    return n ? double(sum) / double(n) : 0;
}

} // namespace

TEST(RoadSceneVideo, EncodedAtTheRateDecodesCleanlyAndShowsChannelAndTime) {
    struct Case {
        const char* name;
        Stream (*make)(int64_t);
    } cases[] = {{"H.264 bank 1920x1088", bankStream},
                 {"H.265 recording 1920x1080", recordingStream}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Stream scene = c.make(kRate);
        const Stream pattern = c.make(0);
        ASSERT_EQ(scene.frames.size(), size_t(kFrames));
        ASSERT_EQ(pattern.frames.size(), size_t(kFrames));
        const double bitsPerSecond = double(scene.bytes) * 8 / kSeconds;
        EXPECT_GT(bitsPerSecond, 0.7 * kRate);
        EXPECT_LT(bitsPerSecond, 1.3 * kRate);
        // The test pattern stays a small fraction of that: demo and test cards stay small.
        EXPECT_LT(double(pattern.bytes) * 8 / kSeconds, 0.25 * kRate);

        Decoder decoder(scene.codec, scene.extradata);
        ASSERT_TRUE(decoder.ok());
        const int errorsBefore = test::loggedErrors();
        for (const QByteArray& f : scene.frames)
            EXPECT_TRUE(decoder.decode(f));
        EXPECT_TRUE(decoder.flush());
        EXPECT_EQ(test::loggedErrors(), errorsBefore);
        ASSERT_EQ(decoder.pictures.size(), scene.frames.size());

        Decoder flat(pattern.codec, pattern.extradata);
        for (const QByteArray& f : pattern.frames)
            ASSERT_TRUE(flat.decode(f));
        ASSERT_TRUE(flat.flush());
        ASSERT_FALSE(flat.pictures.empty());
        EXPECT_GT(lowerHalfDetail(decoder.pictures[40]), 4 * lowerHalfDetail(flat.pictures[40]));

        for (size_t i : {size_t(0), size_t(29), size_t(45)}) {
            SCOPED_TRACE(i);
            const test::Picture& p = decoder.pictures[i];
            EXPECT_FALSE(p == decoder.pictures[i + 1]);
            const TextPlacement label = channelLabelPlacement(p.height);
            EXPECT_EQ(test::readBurnedText(p, label.x, label.y, label.dot, 3), QString("CH1"));
            const TextPlacement time = captureTimePlacement(p.height);
            const QString expected = QDateTime::fromMSecsSinceEpoch(scene.timesUs[i] / 1000)
                                         .toString("yyyy-MM-dd HH:mm:ss.zzz");
            EXPECT_EQ(test::readBurnedText(p, time.x, time.y, time.dot, expected.size()), expected);
        }
    }
}
