/*
 * Drives the muxer end to end and reads each result back with an FFmpeg probe. The suite encodes
 * one H.264 clip and one AAC clip once. param() builds a create record whose track arrays are
 * fixture members, because the record only points at them and Create writes stream indices back
 * into them. Each test runs Open, Create, writes through writeClip or its own calls, then Finalize
 * and Close in that order, and checks the streams, tags, chapters and packets of the file. One
 * test goes through the Avmuxer wrapper instead, and another gives the muxer write and seek
 * callbacks in place of a file.
 */
#include "media_fixture.h"
#include "velsor_av_muxer.h"
#include "velsor_avmuxer_save.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>
#include <filesystem>
#include <memory>

using namespace media_test;

namespace {

// SetUp requires exactly this many encoded video packets, and every test that probes the video
// expects this many in the file.
constexpr int kFrames = 10;
// Passed to the H.264 encoder as its group-of-pictures length.
constexpr int kGop = 5;
// More audio packets than writeClip stores: it stops at the last video frame's time, while the
// export test writes all of them.
constexpr int kAudioFrames = 15;
// ADTS sampling index of kSampleRate.
constexpr int kRateIndex44100 = 4;

class MuxerFiles : public ::testing::Test {
protected:
    // Encodes once for the whole suite; the streams are only read afterwards, so every test can
    // share them.
    static void SetUpTestSuite() {
        video = new EncodedStream(encodeH264(kFrames, kGop));
        audio = new EncodedStream(encodeAac(kAudioFrames));
    }
    static void TearDownTestSuite() {
        delete video;
        delete audio;
    }
    // Without an H.264 encoder the clip comes out short, and each test stops here instead of
    // failing further in.
    void SetUp() override {
        ASSERT_EQ(size_t(kFrames), video->packets.size()) << "libx264 is needed";
    }

    // Returns a file-output record for base, to which the muxer appends the container's extension,
    // so clip becomes clip.mkv or clip.mp4. Video slot 0 holds a codec-NONE track that Create
    // passes over, and the real track in slot 1 gets stream index 0. The record's video and audio
    // pointers refer to fixture members, so the record is only usable while the fixture lives, and
    // a second call to param() overwrites what the first record points at.
    std::unique_ptr<BRIX_AV_MUX_PARAM> param(int container, const std::string& base) {
        auto p = std::make_unique<BRIX_AV_MUX_PARAM>();
        *p = BRIX_AV_MUX_PARAM{};
        p->output = BRIX_AV_MUX_OUTPUT_FILE;
        p->container = container;
        std::snprintf(p->destination.path, sizeof p->destination.path, "%s", base.c_str());
        videoTrack = std::make_unique<BRIX_AV_MUX_VIDEO_TRACK>();
        *videoTrack = BRIX_AV_MUX_VIDEO_TRACK{};
        videoTrack->codec = BRIX_AV_CODEC_H264;
        videoTrack->pix_fmt = BRIX_AV_PIXFMT_YUV420P;
        videoTrack->frame_rate = kFrameRate;
        videoTrack->width = kWidth - 1; // rounded up to even
        videoTrack->height = kHeight;
        // The extradata must fit in the fixed config array; Create refuses a config_len of 5000.
        std::memcpy(videoTrack->config, video->extradata.data(), video->extradata.size());
        videoTrack->config_len = int(video->extradata.size());
        audioTrack = BRIX_AV_MUX_AUDIO_TRACK{};
        audioTrack.codec = BRIX_AV_CODEC_AAC;
        audioTrack.sample_rate = kSampleRate;
        audioTrack.channels = kChannels;
        audioTrack.framing = BRIX_AV_MUX_AUDIO_FRAMING_ADTS;
        std::memcpy(audioTrack.config, audio->extradata.data(), audio->extradata.size());
        audioTrack.config_len = int(audio->extradata.size());
        skipped = BRIX_AV_MUX_VIDEO_TRACK{};
        skipped.codec = BRIX_AV_CODEC_VIDEO_NONE;
        videos[0] = skipped;
        videos[1] = *videoTrack;
        p->video = videos;
        p->video_count = 2;
        p->audio = &audioTrack;
        p->audio_count = 1;
        return p;
    }

    // Writes a non-key frame first (dropped), then the clip's video and ADTS-framed audio.
    void writeClip(BRIX_AV_MUX_HANDLE* h) {
        // Sent with key flag 0 before any key frame; the call still returns 0 although nothing
        // from it reaches the file.
        const uint8_t junk[] = {0, 0, 0, 1, 0x41, 0x9a};
        EXPECT_EQ(0, BRIX_AV_MUX_WriteVideo(h, 0, 0, 0, junk, sizeof junk, 0));
        // ai walks the audio packets. Before each video frame, every audio packet stamped at or
        // before that frame's time is written, so the two tracks arrive interleaved in time order
        // and audio later than the last frame is never sent.
        size_t ai = 0;
        for (int i = 0; i < kFrames; i++) {
            // Whole milliseconds, truncated: if kFrameRate were 30, frame 1 would get 1000 / 30 =
            // 33.
            const int64_t ms = int64_t(i) * 1000 / kFrameRate;
            while (ai < audio->packets.size() &&
                   int64_t(ai) * kAacFrameSamples * 1000 / kSampleRate <= ms) {
                // Each raw packet gets an ADTS header so the ADTS framing path of the muxer is
                // used; the Matroska test checks that the header is taken off again.
                auto adts = adtsFrame(audio->packets[ai].data, 1, kRateIndex44100, kChannels);
                EXPECT_EQ(0, BRIX_AV_MUX_WriteAudio(
                                 h, 0, int64_t(ai) * kAacFrameSamples * 1000 / kSampleRate, 0,
                                 adts.data(), int(adts.size()), 0));
                ai++;
            }
            const Packet& p = video->packets[i];
            // The encoder's key flag is passed through, so the first real frame is the key frame
            // the muxer waits for.
            EXPECT_EQ(0, BRIX_AV_MUX_WriteVideo(h, 0, ms, 0, p.data.data(), int(p.data.size()),
                                                p.key ? 1 : 0));
        }
    }

    // Created in SetUpTestSuite and deleted in TearDownTestSuite; shared read-only by every test.
    static EncodedStream* video;
    static EncodedStream* audio;
    // Filled first and then copied into videos[1]; the record never points at this copy.
    std::unique_ptr<BRIX_AV_MUX_VIDEO_TRACK> videoTrack;
    // The array the record's video pointer refers to; Create writes stream_index back into its
    // entries.
    BRIX_AV_MUX_VIDEO_TRACK videos[2]{};
    // The codec-NONE track placed in slot 0.
    BRIX_AV_MUX_VIDEO_TRACK skipped{};
    // Pointed to by the record, so it also receives its stream index at Create.
    BRIX_AV_MUX_AUDIO_TRACK audioTrack{};
    // Per-test temporary folder for the output files.
    TempDir dir;
};
EncodedStream* MuxerFiles::video = nullptr;
EncodedStream* MuxerFiles::audio = nullptr;

// Index of the first stream of the given type, or -1 when there is none, which the callers'
// ASSERT_GE turns into a failure.
int streamOfType(AVFormatContext* ctx, AVMediaType type) {
    for (unsigned i = 0; i < ctx->nb_streams; i++)
        if (ctx->streams[i]->codecpar->codec_type == type)
            return int(i);
    return -1;
}

// Every optional Matroska feature in one file: metadata tags, a subtitle track, an attachment
// track, chapters and ADTS-framed audio.
TEST_F(MuxerFiles, MatroskaHoldsTracksChaptersAndMetadata) {
    auto p = param(BRIX_AV_MUX_CONTAINER_MATROSKA, dir.path("clip"));
    std::snprintf(p->title, sizeof p->title, "Drive");
    std::snprintf(p->artist, sizeof p->artist, "Front camera");
    std::snprintf(p->album_artist, sizeof p->album_artist, "Director");
    // Set only to show that Matroska output leaves the album out: ALBUM reads back empty.
    std::snprintf(p->album, sizeof p->album, "Album never written");
    std::snprintf(p->comment, sizeof p->comment, "note");
    BRIX_AV_MUX_SUBT_TRACK subt{1, 0, 0, kWidth, kHeight, -1};
    p->subt = &subt;
    p->subt_count = 1;
    BRIX_AV_MUX_ATTACH_TRACK attach{1, -1};
    p->attach = &attach;
    p->attach_count = 1;
    int32_t marks[] = {1, 2, 3};
    // Declares three marks from the marks array at Create; the file still ends up with only the
    // one chapter added after Create.
    BRIX_AV_MUX_CHAPTER chapter{3, marks, 0, nullptr};
    p->chapters = &chapter;
    p->chapter_count = 1;

    BRIX_AV_MUX_HANDLE* h = nullptr;
    ASSERT_EQ(0, BRIX_AV_MUX_Open(&h, "test"));
    ASSERT_EQ(0, BRIX_AV_MUX_Create(h, p.get()));
    EXPECT_EQ(1, BRIX_AV_MUX_IsCreated(h));
    // Create numbers the streams video, audio, subtitle, attachment, so 0 to 3 here; the
    // codec-NONE slot takes no number.
    EXPECT_EQ(0, videos[1].stream_index);
    EXPECT_EQ(1, audioTrack.stream_index);
    EXPECT_EQ(2, subt.stream_index);
    EXPECT_EQ(3, attach.stream_index);
    marks[0] = 99; // the library keeps its own copy
    const uint8_t gps[] = {1, 2, 3, 4};
    // Matroska keeps attachments in its header: timed attachment packets are refused.
    EXPECT_EQ(-1, BRIX_AV_MUX_WriteAttach(h, 0, 0, 0, gps, sizeof gps, 0, 0));
    // A chapter from 1000 ms to 2500 ms titled Impact, read back below after rescaling to
    // milliseconds.
    EXPECT_EQ(0, BRIX_AV_MUX_AddChapter(h, 1000, 2500, "Impact"));
    writeClip(h);
    // The chapter clock follows the last video time written, that of frame kFrames - 1: 9 * 1000 /
    // kFrameRate.
    EXPECT_EQ(int64_t(kFrames - 1) * 1000 / kFrameRate, BRIX_AV_MUX_GetChapterPts(h));
    // A null third argument is accepted.
    EXPECT_GT(BRIX_AV_MUX_GetVideoPts(h, 0, nullptr), 0);
    const uint8_t one = 0;
    EXPECT_EQ(-1, BRIX_AV_MUX_WriteAudio(h, 3, 0, 0, &one, 1, 0)); // no such track
    EXPECT_EQ(0, BRIX_AV_MUX_Finalize(h));
    // Finalize ends the created state; the handle still holds its slot until Close.
    EXPECT_EQ(0, BRIX_AV_MUX_IsCreated(h));
    EXPECT_EQ(0, BRIX_AV_MUX_Close(&h));

    Probe probe(dir.path("clip.mkv"));
    ASSERT_NE(nullptr, probe.ctx);
    int v = streamOfType(probe.ctx, AVMEDIA_TYPE_VIDEO);
    int a = streamOfType(probe.ctx, AVMEDIA_TYPE_AUDIO);
    int s = streamOfType(probe.ctx, AVMEDIA_TYPE_SUBTITLE);
    ASSERT_GE(v, 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(s, 0);
    EXPECT_EQ(AV_CODEC_ID_H264, probe.ctx->streams[v]->codecpar->codec_id);
    EXPECT_EQ(kWidth, probe.ctx->streams[v]->codecpar->width);
    // Video, audio and subtitles; the attachment declared at Create has no contents to store.
    EXPECT_EQ(3u, probe.ctx->nb_streams);
    EXPECT_EQ(AV_CODEC_ID_AAC, probe.ctx->streams[a]->codecpar->codec_id);
    EXPECT_EQ(FF_PROFILE_AAC_LOW, probe.ctx->streams[a]->codecpar->profile);
    EXPECT_EQ(kSampleRate, probe.ctx->streams[a]->codecpar->sample_rate);
    EXPECT_EQ(AV_CODEC_ID_DVD_SUBTITLE, probe.ctx->streams[s]->codecpar->codec_id);
    const AVDictionaryEntry* lang =
        av_dict_get(probe.ctx->streams[s]->metadata, "language", nullptr, 0);
    ASSERT_NE(nullptr, lang);
    EXPECT_STREQ("kor", lang->value);

    // Matroska tag names for the record's fields: title stays title, artist becomes ARTIST,
    // album_artist DIRECTOR and comment SUMMARY.
    EXPECT_EQ("Drive", probe.tag("title"));
    EXPECT_EQ("Front camera", probe.tag("ARTIST"));
    EXPECT_EQ("Director", probe.tag("DIRECTOR"));
    EXPECT_EQ("note", probe.tag("SUMMARY"));
    EXPECT_EQ("", probe.tag("ALBUM"));

    ASSERT_EQ(1u, probe.ctx->nb_chapters);
    const AVChapter* ch = probe.ctx->chapters[0];
    // The chapter bounds are stored in the chapter's own time base and compared in milliseconds.
    EXPECT_EQ(1000, av_rescale_q(ch->start, ch->time_base, AVRational{1, 1000}));
    EXPECT_EQ(2500, av_rescale_q(ch->end, ch->time_base, AVRational{1, 1000}));
    const AVDictionaryEntry* title = av_dict_get(ch->metadata, "title", nullptr, 0);
    ASSERT_NE(nullptr, title);
    EXPECT_STREQ("Impact", title->value);

    // The leading non-key frame was dropped: the file starts with the key frame, every frame in.
    auto frames = probe.packets(v);
    // writeClip made kFrames + 1 video calls, and one fewer frame is stored.
    ASSERT_EQ(size_t(kFrames), frames.size());
    EXPECT_TRUE(frames[0]->flags & AV_PKT_FLAG_KEY);
    for (AVPacket* f : frames)
        av_packet_free(&f);
    // ADTS headers were taken off: the stored frames are the encoder's raw AAC.
    auto sounds = probe.packets(a);
    ASSERT_EQ(audio->packets.size() > 0, !sounds.empty());
    // Equal sizes show the ADTS header was removed before the packet was stored.
    EXPECT_EQ(int(audio->packets[0].data.size()), sounds[0]->size);
    for (AVPacket* f : sounds)
        av_packet_free(&f);
}

// The MP4 path: defaults for unset and empty tags, mov_text subtitles, a gpmd data track for
// attachment packets, and a constant 10 ms lead of pts over dts.
TEST_F(MuxerFiles, Mp4DefaultsTitleKeepsAlbumAndLeadsDecodingTimeByTenMs) {
    auto p = param(BRIX_AV_MUX_CONTAINER_MP4, dir.path("clip"));
    std::snprintf(p->album, sizeof p->album, "Trips");
    // An empty encoding_tool still gives the muxer's default encoder tag checked below.
    std::snprintf(p->encoding_tool, sizeof p->encoding_tool, "%s", "");
    BRIX_AV_MUX_SUBT_TRACK subt{1, 0, 0, kWidth, kHeight, -1};
    BRIX_AV_MUX_ATTACH_TRACK attach{1, -1};
    p->subt = &subt;
    p->subt_count = 1;
    p->attach = &attach;
    p->attach_count = 1;
    BRIX_AV_MUX_HANDLE* h = nullptr;
    ASSERT_EQ(0, BRIX_AV_MUX_Open(&h, "test"));
    ASSERT_EQ(0, BRIX_AV_MUX_Create(h, p.get()));
    EXPECT_EQ(0, BRIX_AV_MUX_AddChapter(h, 1000, 2500, "Impact"));
    writeClip(h);
    const uint8_t caption[] = {0, 5, 'h', 'e', 'l', 'l', 'o'}; // tx3g sample: length + text
    EXPECT_EQ(0, BRIX_AV_MUX_WriteSubtitle(h, 0, 100, 0, caption, sizeof caption, 0, 0));
    const uint8_t gps[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Unlike Matroska, MP4 takes timed attachment packets; they land in a data stream tagged gpmd.
    EXPECT_EQ(0, BRIX_AV_MUX_WriteAttach(h, 0, 100, 0, gps, sizeof gps, 0, 0));
    // Only one attachment track was declared, so index 1 is refused.
    EXPECT_EQ(-1, BRIX_AV_MUX_WriteAttach(h, 1, 100, 0, gps, sizeof gps, 0, 0));
    EXPECT_EQ(0, BRIX_AV_MUX_Finalize(h));
    EXPECT_EQ(0, BRIX_AV_MUX_Close(&h));

    Probe probe(dir.path("clip.mp4"));
    ASSERT_NE(nullptr, probe.ctx);
    // No title was set, so the muxer writes Unknown.
    EXPECT_EQ("Unknown", probe.tag("title"));
    EXPECT_EQ("Trips", probe.tag("album"));
    const int s = streamOfType(probe.ctx, AVMEDIA_TYPE_SUBTITLE);
    ASSERT_GE(s, 0);
    EXPECT_EQ(AV_CODEC_ID_MOV_TEXT, probe.ctx->streams[s]->codecpar->codec_id);
    const int d = streamOfType(probe.ctx, AVMEDIA_TYPE_DATA);
    ASSERT_GE(d, 0);
    EXPECT_EQ(MKTAG('g', 'p', 'm', 'd'), probe.ctx->streams[d]->codecpar->codec_tag);
    auto gpsPackets = probe.packets(d);
    ASSERT_EQ(1u, gpsPackets.size());
    EXPECT_EQ(0, std::memcmp(gps, gpsPackets[0]->data, sizeof gps));
    for (AVPacket* f : gpsPackets)
        av_packet_free(&f);
    ASSERT_EQ(1u, probe.ctx->nb_chapters);
    // Reads either key because the demuxer may report the tool under encoder or encoding_tool.
    EXPECT_EQ("KORVEX_REC",
              probe.tag("encoder").empty() ? probe.tag("encoding_tool") : probe.tag("encoder"));
    int v = streamOfType(probe.ctx, AVMEDIA_TYPE_VIDEO);
    ASSERT_GE(v, 0);
    AVRational tb = probe.ctx->streams[v]->time_base;
    auto frames = probe.packets(v);
    ASSERT_EQ(size_t(kFrames), frames.size());
    for (size_t i = 0; i < frames.size(); i++) {
        SCOPED_TRACE(i);
        // pts - dts, rescaled from the stream time base to milliseconds, is 10 for every frame,
        // key or not.
        EXPECT_EQ(10, av_rescale_q(frames[i]->pts - frames[i]->dts, tb, AVRational{1, 1000}));
    }
    for (AVPacket* f : frames)
        av_packet_free(&f);
}

// The Avmuxer wrapper makes one file for one channel (2 here). It refuses video from other
// channels, takes audio given as channel 0, and gives back its muxer slot at Close.
TEST_F(MuxerFiles, ExportWrapperWritesOneChannelToMatroska) {
    OSA_MutexHndl mutex;
    ASSERT_EQ(0, OSA_mutexCreate(&mutex));
    const std::string base = dir.path("export-2");
    // base has no extension; the wrapper writes base.mkv.
    AvmuxerContext* ctx =
        Avmuxer_Open(&mutex, base.c_str(), 2, kWidth, kHeight, 0, kFrameRate,
                     video->extradata.data(), int(video->extradata.size()), 1, kChannels,
                     kSampleRate, audio->extradata.data(), int(audio->extradata.size()), nullptr);
    ASSERT_NE(nullptr, ctx);
    for (int i = 0; i < kFrames; i++) {
        const Packet& p = video->packets[i];
        const int64_t ms = int64_t(i) * 1000 / kFrameRate;
        EXPECT_EQ(0, Avmuxer_Write(&mutex, ctx, AVMUXER_BUFFER_VIDEO, 2, ms, 0, p.data.data(),
                                   int(p.data.size()), p.key ? 1 : 0));
        // Other channels' pictures are not this file's.
        EXPECT_EQ(-1, Avmuxer_Write(&mutex, ctx, AVMUXER_BUFFER_VIDEO, 1, ms, 0, p.data.data(),
                                    int(p.data.size()), 1));
    }
    // Unlike writeClip, every audio packet is written, so all of them must be found in the file.
    for (size_t i = 0; i < audio->packets.size(); i++) {
        auto adts = adtsFrame(audio->packets[i].data, 1, kRateIndex44100, kChannels);
        EXPECT_EQ(0, Avmuxer_Write(&mutex, ctx, AVMUXER_BUFFER_AUDIO, 0,
                                   int64_t(i) * kAacFrameSamples * 1000 / kSampleRate, 0,
                                   adts.data(), int(adts.size()), 1));
    }
    // Buffer type 7 is refused.
    EXPECT_EQ(-1, Avmuxer_Write(&mutex, ctx, 7, 2, 0, 0, adtsFrame({1}, 1, 4, 2).data(), 8, 0));
    Avmuxer_Close(&mutex, ctx);
    // Close gave back the slot Open took, leaving no muxer handle.
    EXPECT_EQ(0, BRIX_AV_MUX_SlotCount());
    OSA_mutexDelete(&mutex);

    Probe probe(base + ".mkv");
    ASSERT_NE(nullptr, probe.ctx);
    // Only the video and audio streams are in the file.
    EXPECT_EQ(2u, probe.ctx->nb_streams);
    int v = streamOfType(probe.ctx, AVMEDIA_TYPE_VIDEO);
    int a = streamOfType(probe.ctx, AVMEDIA_TYPE_AUDIO);
    ASSERT_GE(v, 0);
    ASSERT_GE(a, 0);
    auto frames = probe.packets(v);
    EXPECT_EQ(size_t(kFrames), frames.size());
    for (AVPacket* f : frames)
        av_packet_free(&f);
    auto sounds = probe.packets(a);
    EXPECT_EQ(audio->packets.size(), sounds.size());
    for (AVPacket* f : sounds)
        av_packet_free(&f);
}

// With custom I/O the muxer writes through io_write and io_seek into an in-memory sink instead of
// a file.
TEST_F(MuxerFiles, CustomIoReceivesTheWholeFile) {
    // A growable byte buffer with a cursor that seeks may move back over bytes already written.
    struct Sink {
        std::vector<uint8_t> bytes;
        int64_t pos = 0;
    } sink;
    auto p = param(BRIX_AV_MUX_CONTAINER_MATROSKA, "custom");
    p->custom_io = 1;
    p->io_buffer_size = 4096;
    p->io_opaque = &sink;
    p->io_write = [](void* opaque, uint8_t* buf, int size) -> int {
        auto* s = static_cast<Sink*>(opaque);
        // Grows only when a write goes past the end; a write after a seek back overwrites in
        // place. E.g. size 100, pos 10, a 4-byte write: no resize, bytes 10 to 13 replaced, pos
        // becomes 14.
        if (s->bytes.size() < size_t(s->pos + size))
            s->bytes.resize(size_t(s->pos + size));
        std::memcpy(s->bytes.data() + s->pos, buf, size_t(size));
        s->pos += size;
        return size;
    };
    p->io_seek = [](void* opaque, int64_t offset, int whence) -> int64_t {
        auto* s = static_cast<Sink*>(opaque);
        // AVSEEK_SIZE asks for the total size and leaves the cursor where it is.
        if (whence == AVSEEK_SIZE)
            return int64_t(s->bytes.size());
        // SEEK_END and SEEK_CUR are relative; any other whence is taken as an absolute offset.
        s->pos = whence == SEEK_END   ? int64_t(s->bytes.size()) + offset
                 : whence == SEEK_CUR ? s->pos + offset
                                      : offset;
        return s->pos;
    };
    BRIX_AV_MUX_HANDLE* h = nullptr;
    ASSERT_EQ(0, BRIX_AV_MUX_Open(&h, "io"));
    ASSERT_EQ(0, BRIX_AV_MUX_Create(h, p.get()));
    writeClip(h);
    EXPECT_EQ(0, BRIX_AV_MUX_Finalize(h));
    EXPECT_EQ(0, BRIX_AV_MUX_Close(&h));
    // With custom_io set, the record's path is not used: nothing is created in the working folder.
    EXPECT_FALSE(std::filesystem::exists("custom.mkv"));
    const std::string path = dir.path("from_sink.mkv");
    // The sink's bytes are saved to a file only because Probe opens paths.
    writeFile(path, sink.bytes);
    Probe probe(path);
    ASSERT_NE(nullptr, probe.ctx);
    auto frames = probe.packets(streamOfType(probe.ctx, AVMEDIA_TYPE_VIDEO));
    EXPECT_EQ(size_t(kFrames), frames.size());
    for (AVPacket* f : frames)
        av_packet_free(&f);
}

} // namespace

// The output is exactly the path asked for, however long; a fixed-size path that does not end
// inside its field is refused instead of being cut to another file's name.
TEST_F(MuxerFiles, OutputPathsAreNeverCut) {
    std::string folder = dir.path("");
    while (folder.size() < 200)
        folder += std::string(60, 'd') + "/";
    std::filesystem::create_directories(folder);
    const std::string longBase = folder + std::string(300 - folder.size(), 'n');
    const std::string cutName = longBase.substr(0, 255) + ".mkv";
    writeFile(cutName, {'k', 'e', 'e', 'p'});

    struct Case {
        const char* name;
        bool viaPointer; // file_path set, else the fixed field filled to its last byte
        bool created;
    };
    for (const Case& c :
         {Case{"unterminated fixed field", false, false}, Case{"path of any length", true, true}}) {
        SCOPED_TRACE(c.name);
        auto p = param(BRIX_AV_MUX_CONTAINER_MATROSKA, "");
        if (c.viaPointer)
            p->file_path = longBase.c_str();
        else
            std::memcpy(p->destination.path, longBase.data(), sizeof p->destination.path);
        p->creation_time = 1797057000; // 2026-12-12 06:30:00 UTC
        BRIX_AV_MUX_HANDLE* h = nullptr;
        ASSERT_EQ(0, BRIX_AV_MUX_Open(&h, "test"));
        EXPECT_EQ(c.created ? 0 : -1, BRIX_AV_MUX_Create(h, p.get()));
        if (c.created) {
            writeClip(h);
            EXPECT_EQ(0, BRIX_AV_MUX_Finalize(h));
            EXPECT_EQ(0, BRIX_AV_MUX_GetWriteError(h));
        }
        EXPECT_EQ(0, BRIX_AV_MUX_Close(&h));
        EXPECT_EQ(c.created, std::filesystem::exists(longBase + ".mkv"));
        EXPECT_EQ(std::vector<uint8_t>({'k', 'e', 'e', 'p'}), readFile(cutName));
    }
    Probe probe(longBase + ".mkv");
    ASSERT_NE(nullptr, probe.ctx);
    EXPECT_EQ("2026-12-12T06:30:00.000000Z", probe.tag("creation_time"));
}
