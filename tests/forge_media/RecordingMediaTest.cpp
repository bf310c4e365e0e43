// Encoded per-recording media: MP4 and MF2 files open with the expected tracks, through libavformat
// and through the media library's demuxer as the reader uses it; H.265 and AAC decode; the
// telemetry items parse back to the drive; the trailer matches the media.
#include "DataTrack.h"
#include "Decoding.h"
#include "DriveRoute.h"
#include "Forge.h"
#include "RecordFormat.h"
#include "velsor_av_demuxer.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

using namespace korvex;
using namespace korvex::forge;
using korvex::test::Decoder;

namespace {

// 2 seconds at 30 frames per second gives 60 frames for each video track.
constexpr int kSeconds = 2;
constexpr int kFrames = kSeconds * 30;

// Two channels: channel 0 keeps the default size and channel 1 is 640 × 360. mf2 chooses between
// the MF2 and MP4 files, and the body comes from the encoded body writer.
ForgeRecording recording(bool mf2) {
    ForgeRecording r;
    r.sequence = 7;
    r.flags = "EDPPI------";
    r.channels = 2;
    r.pictures = {QSize(), QSize(640, 360)}; // channel 0 keeps the default 1920 x 1080
    r.durationSec = kSeconds;
    r.mf2 = mf2;
    r.body = encodedBodyWriter();
    return r;
}

// The QTemporaryDir lives as long as the struct, so the directory and file exist while the test
// uses path and bytes.
struct Written {
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;
};

// Writes a card holding only this recording and reads the whole file back. EXPECT is used here
// instead of ASSERT because gtest's ASSERT macros need a function returning void.
std::unique_ptr<Written> write(const ForgeRecording& r) {
    auto w = std::make_unique<Written>();
    RecordingCardLayout card;
    card.recordings = {r};
    EXPECT_EQ(writeRecordingCard(w->dir.path(), card), 0);
    w->path = w->dir.path() + "/record/" + recordingFileName(r);
    QFile f(w->path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    w->bytes = f.readAll();
    return w;
}

// Reads a T at offset in host byte order. An out-of-range offset returns a value-initialised T
// instead of reading past the end.
template <typename T> T at(const QByteArray& b, int offset) {
    T v{};
    if (offset >= 0 && offset + int(sizeof(T)) <= b.size())
        std::memcpy(&v, b.constData() + offset, sizeof(T));
    return v;
}

void expectTrailerMatches(const QByteArray& file, const ForgeRecording& r) {
    FileTrailer t;
    // The trailer starts kTrailerFromEnd bytes before the end of the file. It must name the file
    // and record both picture sizes and the duration.
    std::memcpy(&t, file.constData() + file.size() - kTrailerFromEnd, sizeof t);
    EXPECT_EQ(QString(t.name), recordingFileName(r));
    EXPECT_EQ(t.channelCount, 2);
    EXPECT_EQ(t.picture[0].width, 1920u);
    EXPECT_EQ(t.picture[0].height, 1080u);
    EXPECT_EQ(t.picture[1].width, 640u);
    EXPECT_EQ(t.picture[1].height, 360u);
    EXPECT_EQ(t.durationSec, uint32_t(kSeconds));
}

// Parses one telemetry packet the way the reader walks it and checks the values against the
// drive at the packet's time.
void expectTelemetry(const QByteArray& packet, int64_t packetMs, int& gsensorReadings) {
    int gpsItems = 0;
    // The packet starts with a 12-byte header. Each item then has a 32-byte header holding kind,
    // length and count at offsets 0, 4 and 8, followed by its body.
    int pos = 12;
    while (pos + 32 <= packet.size()) {
        const uint32_t kind = at<uint32_t>(packet, pos);
        const uint32_t length = at<uint32_t>(packet, pos + 4);
        const uint32_t count = at<uint32_t>(packet, pos + 8);
        const int body = pos + 32;
        if (kind == 2) {
            ++gpsItems;
            ASSERT_GE(int(length), 132);
            EXPECT_EQ(at<int32_t>(packet, body), 3); // 3D fix
            const DrivePoint p = drivePointAt(packetMs * 1000);
            // The positions and the course are stored in ddmm form. The speed is in knots, and
            // multiplying by 1.852 gives km/h.
            auto degrees = [](double ddmm) {
                const int d = int(ddmm) / 100;
                return d + (ddmm - d * 100) / 60.0;
            };
            EXPECT_NEAR(degrees(at<double>(packet, body + 96)), p.latitude, 1e-6);
            EXPECT_NEAR(degrees(at<double>(packet, body + 104)), p.longitude, 1e-6);
            EXPECT_NEAR(at<double>(packet, body + 112) * 1.852, p.speedKmh, 1e-6);
            EXPECT_NEAR(degrees(at<double>(packet, body + 124)), p.courseDeg, 1e-6);
            // A kind 2 item advances by its length field.
            pos = body + int(length);
        } else if (kind == 3) {
            // A kind 3 item holds count readings of 20 bytes each. Each reading has an 8-byte
            // millisecond time within the packet's second and three 16-bit axes at offsets 12, 14
            // and 16.
            ASSERT_LE(count, 199u);
            for (uint32_t i = 0; i < count; ++i) {
                const int reading = body + int(i) * 20;
                const auto ms = at<uint64_t>(packet, reading);
                EXPECT_GE(int64_t(ms), packetMs);
                EXPECT_LT(int64_t(ms), packetMs + 1000);
                for (int axis : {12, 14, 16})
                    EXPECT_NEAR(at<uint16_t>(packet, reading + axis), 512, 2500);
                ++gsensorReadings;
            }
            // Kind 3 advances by count × 20, not by its length field.
            pos = body + int(count) * 20;
        } else {
            ADD_FAILURE() << "unexpected item kind " << kind;
            return;
        }
    }
    // The items must end exactly at the end of the packet, with exactly one kind 2 item.
    EXPECT_EQ(pos, packet.size());
    EXPECT_EQ(gpsItems, 1);
}

// Copies each callback chunk into owned bytes, so the list can still be examined after
// BRIX_AV_DEMUX_Close.
struct Chunk {
    int kind, codec, stream;
    int64_t ms;
    bool key;
    QByteArray bytes;
};

int collect(void* user, const BRIX_AV_DEMUX_CHUNK* c) {
    static_cast<std::vector<Chunk>*>(user)->push_back(
        {c->kind, c->codec, c->stream_index, c->time_ms, c->key_frame != 0,
         QByteArray(reinterpret_cast<const char*>(c->data), c->size)});
    return 0;
}

} // namespace

TEST(RecordingMp4, TracksDecodeAndTelemetryParsesBack) {
    const ForgeRecording r = recording(false);
    const auto w = write(r);
    ASSERT_GT(w->bytes.size(), kTrailerFromEnd);
    expectTrailerMatches(w->bytes, r);

    // libavformat sees two H.265 videos, AAC audio and a data track.
    AVFormatContext* ic = nullptr;
    ASSERT_EQ(avformat_open_input(&ic, w->path.toUtf8().constData(), nullptr, nullptr), 0);
    // The custom deleter closes the input on every exit, including a failed ASSERT.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(
        ic, [](AVFormatContext* c) { avformat_close_input(&c); });
    ASSERT_GE(avformat_find_stream_info(ic, nullptr), 0);
    // Stream order is both videos, then audio, then data. The index checks below depend on that
    // order.
    ASSERT_EQ(ic->nb_streams, 4u);
    const AVCodecParameters* v0 = ic->streams[0]->codecpar;
    const AVCodecParameters* v1 = ic->streams[1]->codecpar;
    const AVCodecParameters* a = ic->streams[2]->codecpar;
    const AVCodecParameters* d = ic->streams[3]->codecpar;
    EXPECT_EQ(v0->codec_id, AV_CODEC_ID_HEVC);
    EXPECT_EQ(v0->width, 1920);
    EXPECT_EQ(v0->height, 1080);
    EXPECT_EQ(v1->codec_id, AV_CODEC_ID_HEVC);
    EXPECT_EQ(v1->width, 640);
    EXPECT_EQ(a->codec_id, AV_CODEC_ID_AAC);
    EXPECT_EQ(a->sample_rate, 16000);
    EXPECT_EQ(d->codec_type, AVMEDIA_TYPE_DATA);
    EXPECT_NEAR(double(ic->duration) / AV_TIME_BASE, kSeconds, 0.2);

    // Through the media library as the reader opens it: elementary streams by callback.
    BRIX_AV_DEMUX_CONTEXT ctx;
    // The context is zeroed first. snprintf truncates and NUL-terminates the path and each prefix
    // to fit its field.
    std::memset(&ctx, 0, sizeof ctx);
    std::snprintf(ctx.path, sizeof ctx.path, "%s", w->path.toUtf8().constData());
    ctx.input_mode = BRIX_AV_DEMUX_INPUT_PATH;
    ctx.output_mode = BRIX_AV_DEMUX_OUTPUT_CALLBACK;
    ctx.probe = 1;
    const char* names[] = {"vid", "aud", "sub", "dat"};
    for (int i = 0; i < 4; ++i)
        std::snprintf(ctx.prefix[i], sizeof ctx.prefix[i], "%s", names[i]);
    ctx.output = collect;
    std::vector<Chunk> chunks;
    // The demuxer delivers chunks through collect into the vector passed as its user pointer.
    ASSERT_GT(BRIX_AV_DEMUX_Open(&ctx, &chunks), 0);
    BRIX_AV_DEMUX_Close(&ctx);
    ASSERT_EQ(ctx.video_count, 2);
    EXPECT_EQ(ctx.video[0].codec, 23);
    EXPECT_EQ(ctx.video[1].height, 360);
    ASSERT_EQ(ctx.audio_count, 1);
    EXPECT_EQ(ctx.audio[0].codec, 1);

    const int errorsBefore = test::loggedErrors();
    std::map<int, std::unique_ptr<Decoder>> video;
    Decoder audio(AV_CODEC_ID_AAC);
    int dataPackets = 0, readings = 0, keys = 0;
    // Data chunk times are relative to the recording start. Adding startMs gives the absolute time
    // that drivePointAt expects.
    const int64_t startMs = recordingStart(r).toMSecsSinceEpoch();
    for (const Chunk& c : chunks) {
        if (c.kind == BRIX_AV_TRACK_VIDEO) {
            auto& dec = video[c.stream];
            if (!dec)
                dec = std::make_unique<Decoder>(AV_CODEC_ID_HEVC);
            EXPECT_TRUE(dec->decode(c.bytes));
            // Counts key-flagged video chunks across both streams: 2 streams × 60 / 30 = 4.
            keys += c.key;
        } else if (c.kind == BRIX_AV_TRACK_AUDIO) {
            EXPECT_TRUE(c.bytes.startsWith("\xFF\xF1")); // ADTS frames, as the reader expects
            EXPECT_TRUE(audio.decode(c.bytes));
        } else if (c.kind == BRIX_AV_TRACK_DATA) {
            // Data packets arrive at 0, 1000, … ms, one per second.
            EXPECT_EQ(c.ms, dataPackets * 1000);
            expectTelemetry(c.bytes, startMs + c.ms, readings);
            ++dataPackets;
        }
    }
    ASSERT_EQ(video.size(), 2u);
    for (auto& [stream, dec] : video) {
        EXPECT_TRUE(dec->flush());
        EXPECT_EQ(int(dec->pictures.size()), kFrames) << "stream " << stream;
        for (size_t i = 1; i < dec->pictures.size(); ++i)
            EXPECT_FALSE(dec->pictures[i] == dec->pictures[i - 1]);
    }
    EXPECT_EQ(video[0]->pictures[0].width, 1920);
    EXPECT_EQ(video[1]->pictures[0].height, 360);
    EXPECT_EQ(keys, 2 * kFrames / 30); // a key frame every 30 frames
    EXPECT_TRUE(audio.flush());
    EXPECT_EQ(audio.sampleRate, 16000);
    // AAC frames hold 1024 samples, so within 2048 of 32000 allows for a frame of priming or a
    // frame cut off at the end.
    EXPECT_NEAR(audio.samples, kSeconds * 16000, 2048);
    EXPECT_EQ(dataPackets, kSeconds);
    EXPECT_EQ(readings, kSeconds * kGsensorReadingsPerPacket);
    EXPECT_EQ(test::loggedErrors(), errorsBefore);
}

TEST(RecordingMf2, ChunksFollowTheLayoutAndDecode) {
    const ForgeRecording r = recording(true);
    const auto w = write(r);
    expectTrailerMatches(w->bytes, r);
    // A file-header check: magic, two header fields, then the track count in the track table.
    EXPECT_TRUE(w->bytes.startsWith("MF2I"));
    EXPECT_EQ(at<uint32_t>(w->bytes, 12), 88u);
    EXPECT_EQ(at<uint32_t>(w->bytes, 16), 4u * 4128u); // track table size
    EXPECT_EQ(at<uint32_t>(w->bytes, 16 + 84), 4u);    // track count

    // The buffer is the size of the whole file. Each node's offset and size locate its bytes
    // inside this buffer.
    std::vector<uint8_t> buffer(size_t(w->bytes.size()));
    BRIX_MF2_MEDIA media;
    std::memset(&media, 0, sizeof media);
    const int64_t placed =
        BRIX_AV_DEMUX_LoadMf2(w->path.toUtf8().constData(), buffer.data(), buffer.size(), &media);
    // The deleter calls BRIX_AV_DEMUX_FreeMf2 on the stack object on every exit, so a failed
    // ASSERT still releases the media.
    std::unique_ptr<BRIX_MF2_MEDIA, void (*)(BRIX_MF2_MEDIA*)> own(&media, BRIX_AV_DEMUX_FreeMf2);
    ASSERT_GT(placed, 0);
    ASSERT_EQ(media.video_count, 2);
    ASSERT_EQ(media.audio_count, 1);
    ASSERT_EQ(media.data_count, 1);
    // The tracks come in the order channel 0, channel 1, audio, data.
    const BRIX_MF2_TRACK& ch0 = media.tracks[0];
    const BRIX_MF2_TRACK& ch1 = media.tracks[1];
    const BRIX_MF2_TRACK& aud = media.tracks[2];
    const BRIX_MF2_TRACK& dat = media.tracks[3];
    EXPECT_EQ(ch0.width, 1920u);
    EXPECT_EQ(ch0.height, 1080u);
    EXPECT_EQ(ch1.width, 640u);
    EXPECT_EQ(ch0.packet_count, uint32_t(kFrames));
    EXPECT_EQ(dat.packet_count, uint32_t(kSeconds));

    auto bytesOf = [&](const BRIX_MF2_NODE* n) {
        return QByteArray(reinterpret_cast<const char*>(buffer.data() + n->offset), int(n->size));
    };
    const int errorsBefore = test::loggedErrors();
    for (const BRIX_MF2_TRACK* t : {&ch0, &ch1}) {
        // The reader puts the track's parameter sets before every frame.
        const QByteArray config(reinterpret_cast<const char*>(t->config), int(t->config_len));
        // The config starts with a 4-byte Annex B start code, so it can be placed directly in
        // front of each frame.
        ASSERT_TRUE(config.startsWith(QByteArray("\0\0\0\1", 4)));
        Decoder dec(AV_CODEC_ID_HEVC);
        for (const BRIX_MF2_NODE* n = t->head; n; n = n->next)
            EXPECT_TRUE(dec.decode(config + bytesOf(n)));
        EXPECT_TRUE(dec.flush());
        ASSERT_EQ(int(dec.pictures.size()), kFrames);
        EXPECT_EQ(dec.pictures[0].width, int(t->width));
        EXPECT_EQ(dec.pictures[0].height, int(t->height));
    }
    Decoder audio(AV_CODEC_ID_AAC);
    int64_t firstAudioMs = -1;
    // Audio nodes must each be an ADTS frame and decode in list order.
    for (const BRIX_MF2_NODE* n = aud.head; n; n = n->next) {
        if (firstAudioMs < 0)
            firstAudioMs = n->time_ms;
        EXPECT_TRUE(bytesOf(n).startsWith("\xFF\xF1"));
        EXPECT_TRUE(audio.decode(bytesOf(n)));
    }
    EXPECT_EQ(firstAudioMs, 0); // stamped 1000 ms ahead, filed at the picture time
    EXPECT_TRUE(audio.flush());
    EXPECT_NEAR(audio.samples, kSeconds * 16000, 2048);
    int readings = 0, second = 0;
    const int64_t startMs = recordingStart(r).toMSecsSinceEpoch();
    // Data nodes sit at whole seconds, and each one parses back to the drive at its absolute time.
    for (const BRIX_MF2_NODE* n = dat.head; n; n = n->next, ++second) {
        EXPECT_EQ(n->time_ms, second * 1000);
        expectTelemetry(bytesOf(n), startMs + n->time_ms, readings);
    }
    EXPECT_EQ(readings, kSeconds * kGsensorReadingsPerPacket);
    EXPECT_EQ(test::loggedErrors(), errorsBefore);
}
