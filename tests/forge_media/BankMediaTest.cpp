// Encoded bank media: video decodes the way the reader feeds it (stream header + payload), audio,
// GPS text and G-sensor samples look like a recorder's.
#include "Decoding.h"
#include "DriveRoute.h"
#include "Forge.h"
#include "H264ParameterSets.h"
#include "RecordFormat.h"
#include "TestPattern.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

using namespace korvex;
using namespace korvex::forge;
using korvex::test::Decoder;

namespace {

constexpr int32_t kStart = 1797057000; // 2026-12-12 06:30:00 UTC

// Builds a bank that holds only video for one channel. Key frames are 30 frames apart, so frame
// indexes restart at 0 on frames 0, 30, 60 and so on. The duration is frames / 30 + 1 by integer
// division, so 34 frames give 2 seconds and 90 frames give 4. Audio, GPS and G-sensor are switched
// off, so planRecords yields only video unless a test turns one of them back on.
ForgeBank videoBank(uint8_t code, int frames) {
    ForgeBank b;
    b.startTime = kStart;
    b.durationSec = frames / 30 + 1;
    b.framesPerChannel = frames;
    b.keyFrameInterval = 30;
    b.resolution[0] = code;
    b.audio = b.gps = b.gsensor = false;
    return b;
}

// Keeps the records of one type in planned order. Later checks rely on that order when they index
// video[30] or pair record i with decoded picture i.
std::vector<ForgeRecord> ofType(const std::vector<ForgeRecord>& all, uint16_t type) {
    std::vector<ForgeRecord> out;
    for (const ForgeRecord& r : all)
        if (r.type == type)
            out.push_back(r);
    return out;
}

// Returns the H.264 NAL unit type of each unit in an Annex B payload, in stream order. The tests
// compare the results with 5 (IDR slice), 1 (non-IDR slice), 7 (SPS) and 8 (PPS).
std::vector<int> nalTypes(const QByteArray& payload) {
    std::vector<int> out;
    for (const QByteArray& nal : h264::splitAnnexB(payload))
        out.push_back(h264::nalType(nal));
    return out;
}

} // namespace

// For each code with a fixed header, the header must hold exactly an SPS and then a PPS. Their
// fields must match what the bank slices assume, and the forge's own SPS/PPS writer must rebuild
// them byte for byte.
TEST(StreamHeaders, FieldsThatSliceHeadersDependOn) {
    struct Case {
        int code, width, height;
    } cases[] = {
        {12, 1920, 1088}, {13, 1920, 1088}, {15, 1920, 1088}, {14, 1280, 720}, {30, 960, 576}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const QByteArray header = h264::bankStreamHeader(c.code);
        // The whole header is 23 bytes, so any change in the size of a field shows up here before
        // the field checks run.
        ASSERT_EQ(header.size(), 23);
        const auto nals = h264::splitAnnexB(header);
        ASSERT_EQ(nals.size(), 2u);
        const auto sps = h264::parseSps(nals[0]);
        const auto pps = h264::parsePps(nals[1]);
        ASSERT_TRUE(sps && pps);
        EXPECT_EQ(sps->width(), c.width);
        EXPECT_EQ(sps->height(), c.height);
        EXPECT_EQ(sps->profileIdc, 100);
        // Slice headers code frame_num in log2MaxFrameNum bits and the POC LSB in log2MaxPocLsb
        // bits. With these values frame_num wraps at 16 and the POC LSB wraps at 256, so slices
        // written separately must use the same widths.
        EXPECT_EQ(sps->log2MaxFrameNum, 4);
        EXPECT_EQ(sps->pocType, 0);
        EXPECT_EQ(sps->log2MaxPocLsb, 8);
        EXPECT_EQ(sps->maxNumRefFrames, 1);
        EXPECT_TRUE(sps->frameMbsOnly);
        EXPECT_FALSE(sps->cropping);
        EXPECT_TRUE(pps->cabac);
        EXPECT_EQ(pps->numRefIdxL0Default, 1);
        EXPECT_FALSE(pps->weightedPred);
        EXPECT_EQ(pps->picInitQp, 26);
        EXPECT_EQ(pps->chromaQpOffset, 4);
        EXPECT_EQ(pps->secondChromaQpOffset, 4);
        EXPECT_TRUE(pps->deblockingControl);
        EXPECT_FALSE(pps->transform8x8);
        EXPECT_FALSE(pps->redundantPicCnt);
        // The forge's own writer produces the same parameter sets for the same size.
        const auto own = h264::bankParameterSets(c.width, c.height);
        EXPECT_EQ(h264::writeSps(own.first), nals[0]);
        EXPECT_EQ(h264::writePps(own.second), nals[1]);
    }
    // Codes 0 and 2 have no fixed header, so they return an empty array. The in-band test below
    // covers how those codes decode.
    EXPECT_TRUE(h264::bankStreamHeader(0).isEmpty());
    EXPECT_TRUE(h264::bankStreamHeader(2).isEmpty());
}

// Every frame payload, prefixed with the fixed header of its code, decodes to the header's size
// without a single error; pictures change from frame to frame; key frames are exactly the records
// with frame index 0 and the payloads are slices only.
TEST(BankVideo, SlicesDecodeUnderTheFixedStreamHeaders) {
    for (int code : {12, 13, 15, 14, 30}) {
        SCOPED_TRACE(code);
        const auto source = encodedPayloadSource();
        // 34 frames give one full 30-frame group, then a second key frame at record 30 and three P
        // frames after it.
        const auto video = ofType(planRecords(videoBank(uint8_t(code), 34), source), kRecordVideo);
        ASSERT_EQ(video.size(), 34u);
        const QByteArray header = h264::bankStreamHeader(code);
        const auto sps = h264::parseSps(h264::splitAnnexB(header)[0]);
        Decoder decoder(AV_CODEC_ID_H264);
        ASSERT_TRUE(decoder.ok());
        // The decoder can conceal some damage and still report success. Comparing the libav
        // error-log count before and after catches errors that never made decode() return false.
        const int errorsBefore = test::loggedErrors();
        for (const ForgeRecord& r : video) {
            SCOPED_TRACE(r.frameIndex);
            ASSERT_FALSE(r.payload.isEmpty());
            const std::vector<int> types = nalTypes(r.payload);
            for (int t : types) {
                // The payloads carry no parameter sets. A record with frame index 0 must contain
                // only IDR slices, and every other record must contain only non-IDR slices.
                EXPECT_EQ(t, r.frameIndex == 0 ? 5 : 1);
            }
            // The fixed header is prefixed to every frame, as the reader does. The decoder must
            // therefore accept the same SPS/PPS again before each slice.
            EXPECT_TRUE(decoder.decode(header + r.payload));
        }
        EXPECT_TRUE(decoder.flush());
        EXPECT_EQ(test::loggedErrors(), errorsBefore);
        ASSERT_EQ(decoder.pictures.size(), video.size());
        // keyFrameInterval is 30, so the 31st record starts a new group with frame index 0.
        EXPECT_EQ(video[30].frameIndex, 0);
        for (size_t i = 0; i < decoder.pictures.size(); ++i) {
            EXPECT_EQ(decoder.pictures[i].width, sps->width());
            EXPECT_EQ(decoder.pictures[i].height, sps->height());
            // Consecutive pictures must differ. This proves the test pattern moves rather than
            // repeating a frozen image.
            if (i > 0) {
                EXPECT_FALSE(decoder.pictures[i] == decoder.pictures[i - 1]) << "frame " << i;
            }
        }
    }
}

// Codes without a fixed header carry their parameter sets before each key frame and decode alone.
TEST(BankVideo, OtherCodesCarryParameterSetsInBand) {
    struct Case {
        int code, width, height;
    } cases[] = {{0, 1280, 720}, {1, 320, 240}, {2, 640, 480}, {3, 704, 480}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const auto video = ofType(
            planRecords(videoBank(uint8_t(c.code), 32), encodedPayloadSource()), kRecordVideo);
        Decoder decoder(AV_CODEC_ID_H264);
        const int errorsBefore = test::loggedErrors();
        for (const ForgeRecord& r : video) {
            const std::vector<int> types = nalTypes(r.payload);
            ASSERT_FALSE(types.empty());
            // Key-frame payloads start with SPS and then PPS, followed by at least one slice. This
            // lets the decoder start at any key frame with no outside header.
            if (r.frameIndex == 0) {
                ASSERT_GE(types.size(), 3u);
                EXPECT_EQ(types[0], 7);
                EXPECT_EQ(types[1], 8);
            } else {
                EXPECT_EQ(types[0], 1);
            }
            // No header is prefixed here. The in-band parameter sets alone must be enough to
            // decode.
            EXPECT_TRUE(decoder.decode(r.payload));
        }
        EXPECT_TRUE(decoder.flush());
        EXPECT_EQ(test::loggedErrors(), errorsBefore);
        ASSERT_EQ(decoder.pictures.size(), video.size());
        EXPECT_EQ(decoder.pictures[0].width, c.width);
        EXPECT_EQ(decoder.pictures[0].height, c.height);
    }
}

// A person looking at a picture reads the channel and the capture time.
TEST(BankVideo, PicturesShowChannelAndCaptureTime) {
    // Channel 0 uses code 14 and channel 1 uses code 30. With 31 frames per channel, picture
    // indexes 0, 17 and 30 all exist.
    ForgeBank b = videoBank(14, 31);
    b.channels = 2;
    b.resolution[1] = 30;
    const auto video = ofType(planRecords(b, encodedPayloadSource()), kRecordVideo);
    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        // Each channel's slices are fed under the fixed header of that channel's own code.
        const int code = channel == 0 ? 14 : 30;
        Decoder decoder(AV_CODEC_ID_H264);
        std::vector<ForgeRecord> own;
        for (const ForgeRecord& r : video)
            if (r.channel == channel) {
                own.push_back(r);
                ASSERT_TRUE(decoder.decode(h264::bankStreamHeader(code) + r.payload));
            }
        ASSERT_TRUE(decoder.flush());
        ASSERT_EQ(decoder.pictures.size(), own.size());
        // Indexes 0 and 30 are key frames and 17 is a P frame in the middle of a group, so the
        // text is checked on both kinds of picture.
        for (size_t i : {size_t(0), size_t(17), size_t(30)}) {
            const test::Picture& p = decoder.pictures[i];
            const TextPlacement label = channelLabelPlacement(p.height);
            // The label is three characters, CH1 for channel 0 and CH2 for channel 1, read at the
            // placement the forge uses for this picture height.
            EXPECT_EQ(test::readBurnedText(p, label.x, label.y, label.dot, 3),
                      QString("CH%1").arg(channel + 1));
            const TextPlacement time = captureTimePlacement(p.height);
            // The capture time is taken from the record's sec and usec.
            // QDateTime::fromMSecsSinceEpoch gives local time, so the burned text must use the
            // same time zone, printed to the millisecond.
            const int64_t us = int64_t(own[i].sec) * 1000000 + own[i].usec;
            const QString expected =
                QDateTime::fromMSecsSinceEpoch(us / 1000).toString("yyyy-MM-dd HH:mm:ss.zzz");
            EXPECT_EQ(test::readBurnedText(p, time.x, time.y, time.dot, expected.size()), expected);
        }
    }
}

TEST(BankAudio, RawPcmBeepChangesPitchEverySecond) {
    // 90 frames over 3 seconds yield 90 audio records, which the next assertion checks.
    ForgeBank b = videoBank(14, 90);
    b.durationSec = 3;
    b.audio = true;
    const auto audio = ofType(planRecords(b, encodedPayloadSource()), kRecordAudio);
    ASSERT_EQ(audio.size(), 90u);
    QByteArray pcm;
    for (const ForgeRecord& r : audio)
        pcm += r.payload;
    // The records together cover the three seconds without gaps at 8192 samples per second.
    ASSERT_EQ(pcm.size(), 3 * 8192 * 2);
    std::vector<int> frequencies;
    for (int s = 0; s < 3; ++s) {
        // Zero crossings during the 600 ms tone give its frequency.
        const auto* v = reinterpret_cast<const int16_t*>(pcm.constData()) + s * 8192;
        int crossings = 0;
        // The tone fills the first 8192 * 6 / 10 = 4915 samples of each second.
        for (int i = 1; i < 8192 * 6 / 10; ++i)
            crossings += (v[i - 1] < 0) != (v[i] < 0);
        // Crossings / 2 gives cycles, and dividing by 0.6 s gives Hz, rounded to the nearest 10.
        // For example, 600 crossings give 300 cycles / 0.6 = 500 Hz.
        frequencies.push_back(int(std::lround(crossings / 2.0 / 0.6 / 10.0) * 10));
        // And the rest of the second is quiet.
        for (int i = 8192 * 6 / 10 + 1; i < 8192; ++i)
            ASSERT_EQ(v[i], 0) << "second " << s;
    }
    // Three different pitches, one for each second, all between 400 and 900 Hz.
    EXPECT_EQ(std::set<int>(frequencies.begin(), frequencies.end()).size(), 3u);
    for (int f : frequencies) {
        EXPECT_GE(f, 400);
        EXPECT_LE(f, 900);
    }
}

namespace {

struct Rmc {
    double lat, lon, knots, course;
    QString time;
};

// Converts an NMEA ddmm.mmmm or dddmm.mmmm value to decimal degrees. For example, 3733.0 gives 37
// + 33/60 = 37.55, and 12659.4 gives 126 + 59.4/60 = 126.99.
double degreesOf(const QString& ddmm) {
    const double v = ddmm.toDouble();
    const int d = int(v / 100);
    return d + (v - d * 100) / 60.0;
}

// XORs every byte between '$' and '*' and compares the result with the two hex digits after '*',
// ignoring case. A sum of 0x0A is padded to "0A". Lines with no leading '$' or no '*' fail.
bool checksumOk(const QByteArray& line) {
    const int star = line.lastIndexOf('*');
    if (!line.startsWith('$') || star < 0)
        return false;
    uint8_t sum = 0;
    for (int i = 1; i < star; ++i)
        sum ^= uint8_t(line[i]);
    return line.mid(star + 1, 2).toUpper() ==
           QByteArray::number(sum, 16).rightJustified(2, '0').toUpper();
}

} // namespace

TEST(BankGps, OneRmcFixPerSecondAlongADriveSomeSplitAcrossRecords) {
    ForgeBank b = videoBank(14, 2 * 120);
    // videoBank's derived duration is replaced so the telemetry runs for 120 seconds.
    b.durationSec = 120;
    b.framesPerChannel = 120; // one frame step per second is enough for the telemetry
    // With no channels there are no video records, only the GPS records.
    b.channels = 0;
    b.gps = true;
    const auto gps = ofType(planRecords(b, encodedPayloadSource()), kRecordGps);
    ASSERT_EQ(gps.size(), 120u);
    int splitRecords = 0;
    QByteArray text;
    for (const ForgeRecord& r : gps) {
        // A payload that does not end in CRLF leaves a sentence to be finished by the next record.
        // At least 20 such splits must occur, so the join below is really exercised.
        splitRecords += !r.payload.endsWith("\r\n");
        text += r.payload;
    }
    EXPECT_GE(splitRecords, 20);
    std::vector<Rmc> fixes;
    QList<QByteArray> lines = text.split('\n');
    lines.removeLast(); // whatever follows the last line feed is unfinished
    for (const QByteArray& line : lines) {
        // Sentences of any other type are skipped. Only RMC fixes are checked.
        if (!line.startsWith("$GPRMC"))
            continue;
        // Trimming removes the '\r' left by splitting on '\n' before the checksum is tested.
        const QByteArray sentence = line.trimmed();
        ASSERT_TRUE(checksumOk(sentence)) << sentence.constData();
        const QStringList f = QString::fromLatin1(sentence).split(',');
        // 13 comma-separated fields, with the checksum still attached to the last one. Field 2
        // must be "A", the valid-fix status.
        ASSERT_EQ(f.size(), 13);
        EXPECT_EQ(f[2], "A");
        // Fields 3 and 5 are the latitude and longitude in ddmm form, 7 is the speed in knots, 8
        // is the course and 1 is the UTC time. The hemisphere fields are not checked.
        fixes.push_back({degreesOf(f[3]), degreesOf(f[5]), f[7].toDouble(), f[8].toDouble(), f[1]});
    }
    // The first record may continue a sentence of the bank before: 119 or 120 whole fixes.
    ASSERT_GE(fixes.size(), 119u);
    std::set<QString> times;
    for (size_t i = 0; i < fixes.size(); ++i) {
        times.insert(fixes[i].time);
        EXPECT_NEAR(fixes[i].lat, 37.55, 0.05);
        EXPECT_NEAR(fixes[i].lon, 126.99, 0.05);
        if (i > 0) {
            // Consecutive fixes one second apart lie no farther apart than the car can drive.
            const double dy = (fixes[i].lat - fixes[i - 1].lat) * 110540;
            const double dx = (fixes[i].lon - fixes[i - 1].lon) * 88000;
            // The limit is 95 km/h in metres per second plus 5%, about 27.7 m.
            EXPECT_LE(std::hypot(dx, dy), 95 / 3.6 * 1.05);
        }
    }
    // Every fix has a different time, so no second is repeated.
    EXPECT_EQ(times.size(), fixes.size());
}

TEST(DriveRoute, CitySpeedsTurnsAndStops) {
    double fastest = 0, slowest = 1e9;
    std::set<int> courses;
    const int64_t t0 = int64_t(kStart) * 1000000;
    for (int s = 0; s < int(driveLoopSeconds()); ++s) {
        const DrivePoint p = drivePointAt(t0 + int64_t(s) * 1000000);
        fastest = std::max(fastest, p.speedKmh);
        slowest = std::min(slowest, p.speedKmh);
        // Each course is bucketed into a 45° sector, so the set counts the different headings the
        // route takes.
        courses.insert(int(p.courseDeg / 45));
    }
    // The slowest speed is exactly 0, so the route includes stops. The fastest is above 80 km/h
    // but no more than 90.
    EXPECT_EQ(slowest, 0.0);
    EXPECT_GT(fastest, 80.0);
    EXPECT_LE(fastest, 90.0 + 1e-9);
    EXPECT_GE(courses.size(), 4u); // heads in at least four directions
    // The loop closes: one period later the car is at the same spot.
    const auto a = drivePointAt(t0), b = drivePointAt(t0 + int64_t(driveLoopSeconds() * 1e6));
    EXPECT_DOUBLE_EQ(a.latitude, b.latitude);
    EXPECT_DOUBLE_EQ(a.longitude, b.longitude);
}

TEST(BankGsensor, ImpactSpikeOnlyOnEventBanks) {
    for (bool event : {false, true}) {
        SCOPED_TRACE(event);
        ForgeBank b = videoBank(14, 60);
        b.durationSec = 60;
        b.channels = 0;
        b.gsensor = true;
        // One G-sensor record per second with 10 samples each, so 60 records over 60 seconds.
        b.gsensorEvery = 1;
        b.gsensorSamplesPerRecord = 10;
        b.event = event;
        const auto records = ofType(planRecords(b, encodedPayloadSource()), kRecordGSensor);
        ASSERT_EQ(records.size(), 60u);
        int peak = 0;
        int64_t peakUs = 0;
        for (const ForgeRecord& r : records) {
            // Each sample is 14 bytes and is copied into a TelemetrySample.
            ASSERT_EQ(r.payload.size(), 10 * 14);
            for (int i = 0; i < 10; ++i) {
                TelemetrySample s;
                std::memcpy(&s, r.payload.constData() + i * 14, 14);
                // The peak is the largest distance of x from its resting value of 2000. Its sample
                // time is kept so the spike can be located.
                const int dx = std::abs(int(s.x) - 2000);
                if (dx > peak) {
                    peak = dx;
                    peakUs = int64_t(s.sec) * 1000000 + s.usec;
                }
                // y and z stay near 6000. The tolerance is wider on event banks because the impact
                // disturbs those axes too.
                EXPECT_NEAR(int(s.y), 6000, event ? 1200 : 500);
                EXPECT_NEAR(int(s.z), 6000, event ? 1200 : 500);
            }
        }
        if (event) {
            EXPECT_GT(peak, 1000);
            // On an event bank the spike is larger than 1000 and lies within 1 s of 30 s after the
            // bank start, the middle of the 60-second bank.
            EXPECT_NEAR(double(peakUs - int64_t(kStart) * 1000000), 30e6, 1e6);
        } else {
            EXPECT_LT(peak, 600);
        }
    }
}
