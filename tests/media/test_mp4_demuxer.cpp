/*
 * Tests a demuxer that opens an MP4 by path or through read/seek callbacks, describes its tracks,
 * and hands each sample to an output callback or writes it to elementary stream files. One H.264
 * stream and one AAC stream are encoded once per suite, and each test muxes them into a fresh MP4.
 * Collector and collect record each delivered chunk so the tests can compare it with the encoder's
 * packets. Other tests check slot accounting: a successful Open holds a slot until Close, and a
 * failed Open reserves none. The last group compares ListSamples, which reports each sample's file
 * position, size, time and key flag, against what libavformat reads through Probe.
 */
#include "media_fixture.h"
#include "velsor_aud_enc.h"
#include "velsor_av_demuxer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>

using namespace media_test;

namespace {

// Owns a copy of one delivered chunk's payload and fields, so it can still be checked after Open
// has returned.
struct Chunk {
    int kind;
    int codec;
    int64_t timeMs;
    bool key;
    std::vector<uint8_t> bytes;
};

// Keeps chunks in delivery order; stopAfter of -1 never stops, while a value n makes collect ask
// the demuxer to stop once n chunks are held.
struct Collector {
    std::vector<Chunk> chunks;
    int stopAfter = -1;
    // Returns copies of the chunks of one kind, keeping their delivery order.
    std::vector<Chunk> of(int kind) const {
        std::vector<Chunk> out;
        for (const Chunk& c : chunks)
            if (c.kind == kind)
                out.push_back(c);
        return out;
    }
};

// Output callback whose user pointer must be a Collector; it also checks, for every chunk, that
// kind_tag agrees with BRIX_AV_DEMUX_KindTag(kind).
int collect(void* user, const BRIX_AV_DEMUX_CHUNK* chunk) {
    auto* collector = static_cast<Collector*>(user);
    EXPECT_EQ(BRIX_AV_DEMUX_KindTag(chunk->kind), chunk->kind_tag);
    collector->chunks.push_back(
        Chunk{chunk->kind, chunk->codec, chunk->time_ms, chunk->key_frame != 0,
              std::vector<uint8_t>(chunk->data, chunk->data + chunk->size)});
    // The test uses the size after push_back, so with stopAfter 3 the third chunk returns -1; with
    // stopAfter 0 the very first chunk already stops reading.
    if (collector->stopAfter >= 0 && int(collector->chunks.size()) >= collector->stopAfter)
        return -1;
    return 0;
}

// Builds a context for path input and callback output with probing on and the prefixes vid, aud,
// sub and dat, which appear in the file names that files mode writes; the caller passes a
// Collector as user to Open.
std::unique_ptr<BRIX_AV_DEMUX_CONTEXT> storeContext(const std::string& path) {
    auto ctx = std::make_unique<BRIX_AV_DEMUX_CONTEXT>();
    // Zeroing leaves every field not set below, such as read, seek and output_dir, empty or null.
    std::memset(ctx.get(), 0, sizeof *ctx);
    // snprintf truncates a path that is too long for the buffer and always terminates it.
    std::snprintf(ctx->path, sizeof ctx->path, "%s", path.c_str());
    ctx->input_mode = BRIX_AV_DEMUX_INPUT_PATH;
    ctx->output_mode = BRIX_AV_DEMUX_OUTPUT_CALLBACK;
    ctx->probe = 1;
    const char* names[] = {"vid", "aud", "sub", "dat"};
    for (int i = 0; i < 4; i++)
        std::snprintf(ctx->prefix[i], sizeof ctx->prefix[i], "%s", names[i]);
    ctx->output = collect;
    return ctx;
}

// NAL unit payloads of an Annex-B buffer, start codes (3 or 4 bytes) taken off.
std::vector<std::vector<uint8_t>> nalUnits(const std::vector<uint8_t>& b) {
    // Each 00 00 01 marks a start; i += 2 plus the loop step resumes the scan right after the
    // code, so a 4-byte code 00 00 00 01 is found at its last three bytes.
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 <= b.size(); i++)
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    std::vector<std::vector<uint8_t>> out;
    for (size_t n = 0; n < starts.size(); n++) {
        // A unit ends where the next 3-byte start code begins, or at the buffer end for the last
        // unit.
        size_t end = n + 1 < starts.size() ? starts[n + 1] - 3 : b.size();
        // Trailing zeros are trimmed from every unit but the last, which drops the extra zero of a
        // 4-byte code: for 00 00 01 AA 00 00 00 01 BB the starts are 3 and 8, the first end is 5,
        // and trimming the 00 at index 4 gives units AA and BB.
        while (end > starts[n] && n + 1 < starts.size() && b[end - 1] == 0)
            end--;
        out.emplace_back(b.begin() + starts[n], b.begin() + end);
    }
    return out;
}

// s must have at least four characters, so the space in "VID " is part of the tag.
uint32_t tag(const char* s) {
    return MF2_FOURCC(s[0], s[1], s[2], s[3]);
}

// With 12 frames and a GOP of 5, the tests expect key frames at indices 0, 5 and 10.
constexpr int kFrames = 12;
constexpr int kGop = 5;
constexpr int kAudioFrames = 20;

class Mp4Demux : public ::testing::Test {
protected:
    // Encoding runs once for the whole suite; each test then muxes the same packets again into its
    // own TempDir.
    static void SetUpTestSuite() {
        video = new EncodedStream(encodeH264(kFrames, kGop));
        audio = new EncodedStream(encodeAac(kAudioFrames));
    }
    static void TearDownTestSuite() {
        delete video;
        delete audio;
    }
    // Every test stops here unless the encoder produced exactly kFrames packets.
    void SetUp() override {
        ASSERT_EQ(size_t(kFrames), video->packets.size()) << "libx264 is needed";
        file = dir.path("rec.mp4");
        ASSERT_TRUE(writeMp4(file, *video, *audio));
    }
    static EncodedStream* video;
    static EncodedStream* audio;
    TempDir dir;
    std::string file;
};
EncodedStream* Mp4Demux::video = nullptr;
EncodedStream* Mp4Demux::audio = nullptr;

// A successful Open returns a positive value and fills the track table with video first and audio
// second; Close of an open context returns 0.
TEST_F(Mp4Demux, DescribesOneVideoAndOneAudioTrack) {
    auto ctx = storeContext(file);
    Collector collector;
    ASSERT_GT(BRIX_AV_DEMUX_Open(ctx.get(), &collector), 0);
    ASSERT_EQ(2, ctx->track_count);
    EXPECT_EQ(tag("VID "), ctx->tracks[0].kind_tag);
    EXPECT_EQ(22, ctx->tracks[0].codec);
    EXPECT_EQ(tag("AUD "), ctx->tracks[1].kind_tag);
    EXPECT_EQ(1, ctx->tracks[1].codec);
    ASSERT_EQ(1, ctx->video_count);
    EXPECT_EQ(kWidth, ctx->video[0].width);
    EXPECT_EQ(kHeight, ctx->video[0].height);
    EXPECT_EQ(kFrameRate, ctx->video[0].frame_rate);
    EXPECT_EQ(40, ctx->video[0].pix_fmt);
    EXPECT_GT(ctx->video[0].config_len, 0);
    ASSERT_EQ(1, ctx->audio_count);
    EXPECT_EQ(kSampleRate, ctx->audio[0].sample_rate);
    EXPECT_EQ(kChannels, ctx->audio[0].channels);
    EXPECT_EQ(0, BRIX_AV_DEMUX_Close(ctx.get()));
}

TEST_F(Mp4Demux, VideoComesOutAsAnnexBFramesInOrder) {
    auto ctx = storeContext(file);
    Collector collector;
    // Open returns the number of payload bytes it delivered, which must equal the sum of the chunk
    // sizes.
    int64_t total = BRIX_AV_DEMUX_Open(ctx.get(), &collector);
    ASSERT_GT(total, 0);
    int64_t sum = 0;
    for (const Chunk& c : collector.chunks)
        sum += int64_t(c.bytes.size());
    EXPECT_EQ(sum, total);

    auto frames = collector.of(BRIX_AV_TRACK_VIDEO);
    ASSERT_EQ(size_t(kFrames), frames.size());
    for (int i = 0; i < kFrames; i++) {
        SCOPED_TRACE(i);
        const auto& original = video->packets[i].data;
        const auto& got = frames[i].bytes;
        EXPECT_EQ(22, frames[i].codec);
        // Integer division truncates: at 30 fps, frame 1 is expected at 33 ms.
        EXPECT_EQ(int64_t(i) * 1000 / kFrameRate, frames[i].timeMs);
        EXPECT_EQ(i % kGop == 0, frames[i].key);
        // Each frame holds exactly the encoder's NAL units; a key frame may carry the parameter
        // sets (SPS 7, PPS 8) among them.
        auto gotNals = nalUnits(got);
        std::vector<std::vector<uint8_t>> slices;
        bool parameterSets = false;
        for (const auto& nal : gotNals) {
            // The low five bits of the first NAL byte give the unit type; an empty unit gets -1
            // and is therefore kept as a slice.
            const int type = nal.empty() ? -1 : nal[0] & 0x1F;
            if (type == 7 || type == 8)
                parameterSets = true;
            else
                slices.push_back(nal);
        }
        // Once the parameter sets are removed, the frame must hold the encoder's own units, in the
        // same order.
        EXPECT_EQ(nalUnits(original), slices);
        if (i == 0) {
            EXPECT_TRUE(parameterSets);
        }
        // The size guard comes first so that reading got[3] stays within the frame.
        ASSERT_GE(got.size(), 4u);
        EXPECT_TRUE((got[0] == 0 && got[1] == 0 && got[2] == 1) ||
                    (got[0] == 0 && got[1] == 0 && got[2] == 0 && got[3] == 1));
    }
    BRIX_AV_DEMUX_Close(ctx.get());
}

TEST_F(Mp4Demux, AudioComesOutAsAdtsFramesThatDecode) {
    auto ctx = storeContext(file);
    Collector collector;
    ASSERT_GT(BRIX_AV_DEMUX_Open(ctx.get(), &collector), 0);
    auto frames = collector.of(BRIX_AV_TRACK_AUDIO);
    // One ADTS frame is expected for each AAC packet.
    ASSERT_EQ(audio->packets.size(), frames.size());
    for (size_t i = 0; i < frames.size(); i++) {
        SCOPED_TRACE(i);
        // Each frame is the raw packet preceded by a 7-byte header, and the packet bytes must
        // follow unchanged from offset 7.
        EXPECT_EQ(audio->packets[i].data.size() + 7, frames[i].bytes.size());
        // For example, with 1024 samples per frame at 48000 Hz, frame 1 is expected at 21 ms after
        // truncation.
        EXPECT_EQ(int64_t(i) * kAacFrameSamples * 1000 / kSampleRate, frames[i].timeMs);
        EXPECT_TRUE(std::equal(audio->packets[i].data.begin(), audio->packets[i].data.end(),
                               frames[i].bytes.begin() + 7));
    }
    // The store reads the shared stream parameters from the first ADTS header.
    ASSERT_EQ(0, __adec_utils_parse_aac_adts_info(frames[0].bytes.data(), frames[0].bytes.size()));
    EXPECT_EQ(kSampleRate, adec_utils_shared_audio_params()->sample_rate);
    EXPECT_EQ(kChannels, adec_utils_shared_audio_params()->ch_layout.nb_channels);
    BRIX_AV_DEMUX_Close(ctx.get());
}

TEST_F(Mp4Demux, CallbackCanStopReading) {
    auto ctx = storeContext(file);
    Collector collector;
    collector.stopAfter = 3;
    int64_t total = BRIX_AV_DEMUX_Open(ctx.get(), &collector);
    // A -1 from the callback must end delivery at once, and Open then counts only the bytes
    // delivered so far.
    ASSERT_EQ(3u, collector.chunks.size());
    int64_t sum = 0;
    for (const Chunk& c : collector.chunks)
        sum += int64_t(c.bytes.size());
    EXPECT_EQ(sum, total);
    BRIX_AV_DEMUX_Close(ctx.get());
}

TEST_F(Mp4Demux, FilesModeWritesNamedElementaryStreams) {
    auto ctx = storeContext(file);
    // In files mode there is no output callback, and Open is called with a null user.
    ctx->output_mode = BRIX_AV_DEMUX_OUTPUT_FILES;
    ctx->output = nullptr;
    TempDir out;
    std::snprintf(ctx->output_dir, sizeof ctx->output_dir, "%s", out.path("").c_str());
    // The last character of out.path("") is cut off before the path is used as the output
    // directory.
    ctx->output_dir[std::strlen(ctx->output_dir) - 1] = '\0';
    ASSERT_GT(BRIX_AV_DEMUX_Open(ctx.get(), nullptr), 0);
    BRIX_AV_DEMUX_Close(ctx.get());
    // The test expects video written as prefix plus _00.h264 and audio as aud_track_01.aac; each
    // packet that Probe returns is freed here.
    Probe h264(out.path("vid_00.h264"));
    ASSERT_NE(nullptr, h264.ctx);
    EXPECT_EQ(AV_CODEC_ID_H264, h264.ctx->streams[0]->codecpar->codec_id);
    auto pictures = h264.packets(0);
    EXPECT_EQ(size_t(kFrames), pictures.size());
    for (AVPacket* p : pictures)
        av_packet_free(&p);
    Probe aac(out.path("aud_track_01.aac"));
    ASSERT_NE(nullptr, aac.ctx);
    EXPECT_EQ(AV_CODEC_ID_AAC, aac.ctx->streams[0]->codecpar->codec_id);
    auto packets = aac.packets(0);
    EXPECT_EQ(audio->packets.size(), packets.size());
    for (AVPacket* p : packets)
        av_packet_free(&p);
}

TEST_F(Mp4Demux, CustomInputCallbacksReadTheFile) {
    // Source is the user pointer for read, seek and output alike, so the output lambda passes on
    // only its collector.
    struct Source {
        std::vector<uint8_t> bytes;
        size_t pos = 0;
        Collector collector;
    } source;
    source.bytes = readFile(file);
    auto ctx = storeContext("");
    ctx->input_mode = BRIX_AV_DEMUX_INPUT_CALLBACK;
    ctx->io_buffer_size = 4096;
    ctx->read = [](void* user, uint8_t* buf, int size) -> int {
        auto* s = static_cast<Source*>(user);
        // Copies at most size bytes from pos and returns AVERROR_EOF, not 0, once the data is used
        // up.
        size_t n = std::min(size_t(size), s->bytes.size() - s->pos);
        if (n == 0)
            return AVERROR_EOF;
        std::memcpy(buf, s->bytes.data() + s->pos, n);
        s->pos += n;
        return int(n);
    };
    ctx->seek = [](void* user, int64_t offset, int whence) -> int64_t {
        auto* s = static_cast<Source*>(user);
        // AVSEEK_SIZE asks for the total length without moving pos.
        if (whence == AVSEEK_SIZE)
            return int64_t(s->bytes.size());
        // Any whence other than SEEK_CUR or SEEK_END counts from 0; a target outside 0 to size
        // gives -1, and seeking exactly to the end is allowed.
        int64_t base = whence == SEEK_CUR   ? int64_t(s->pos)
                       : whence == SEEK_END ? int64_t(s->bytes.size())
                                            : 0;
        if (base + offset < 0 || base + offset > int64_t(s->bytes.size()))
            return -1;
        s->pos = size_t(base + offset);
        return int64_t(s->pos);
    };
    ctx->output = [](void* user, const BRIX_AV_DEMUX_CHUNK* chunk) {
        return collect(&static_cast<Source*>(user)->collector, chunk);
    };
    ASSERT_GT(BRIX_AV_DEMUX_Open(ctx.get(), &source), 0);
    EXPECT_EQ(size_t(kFrames), source.collector.of(BRIX_AV_TRACK_VIDEO).size());
    EXPECT_EQ(audio->packets.size(), source.collector.of(BRIX_AV_TRACK_AUDIO).size());
    BRIX_AV_DEMUX_Close(ctx.get());
}

// Each damaged file must make Open return -1 and leave the slot count unchanged, and Close on that
// context then returns -1.
TEST_F(Mp4Demux, DamagedInputsAreRefusedWithoutKeepingASlot) {
    const std::vector<uint8_t> whole = readFile(file);
    std::vector<uint8_t> garbage(4096);
    for (size_t i = 0; i < garbage.size(); i++)
        garbage[i] = uint8_t(i * 131 + 7);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"garbage", garbage},
        {"first_half", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2)},
        {"header_only", std::vector<uint8_t>(whole.begin(), whole.begin() + 64)},
    };
    const int before = BRIX_AV_DEMUX_SlotCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path(std::string(c.name) + ".mp4");
        writeFile(path, c.bytes);
        auto ctx = storeContext(path);
        Collector collector;
        EXPECT_EQ(-1, BRIX_AV_DEMUX_Open(ctx.get(), &collector));
        EXPECT_EQ(before, BRIX_AV_DEMUX_SlotCount());
        EXPECT_EQ(-1, BRIX_AV_DEMUX_Close(ctx.get()));
    }
}

TEST_F(Mp4Demux, MissingPathFailsWithoutReservingASlot) {
    const int before = BRIX_AV_DEMUX_SlotCount();
    auto ctx = storeContext(dir.path("absent.mp4"));
    Collector collector;
    EXPECT_EQ(-1, BRIX_AV_DEMUX_Open(ctx.get(), &collector));
    EXPECT_EQ(before, BRIX_AV_DEMUX_SlotCount());
    EXPECT_TRUE(collector.chunks.empty());
}

// Collectors are sized up front because the pointers passed as user must stay valid while contexts
// are open, and growing the vector would move them.
TEST_F(Mp4Demux, SlotsAreHeldUntilClose) {
    std::vector<std::unique_ptr<BRIX_AV_DEMUX_CONTEXT>> open;
    std::vector<Collector> collectors(BRIX_AV_DEMUX_MAX_SLOT + 1);
    for (int i = 0; i < BRIX_AV_DEMUX_MAX_SLOT; i++) {
        open.push_back(storeContext(file));
        ASSERT_GT(BRIX_AV_DEMUX_Open(open.back().get(), &collectors[i]), 0) << i;
    }
    EXPECT_EQ(BRIX_AV_DEMUX_MAX_SLOT, BRIX_AV_DEMUX_SlotCount());
    auto extra = storeContext(file);
    EXPECT_EQ(-1, BRIX_AV_DEMUX_Open(extra.get(), &collectors.back()));
    // The test expects a new Open after Close to reuse the freed slot, index 7.
    EXPECT_EQ(0, BRIX_AV_DEMUX_Close(open[7].get()));
    EXPECT_GT(BRIX_AV_DEMUX_Open(extra.get(), &collectors.back()), 0);
    EXPECT_EQ(7, extra->slot);
    EXPECT_EQ(0, BRIX_AV_DEMUX_Close(extra.get()));
    for (auto& ctx : open)
        BRIX_AV_DEMUX_Close(ctx.get());
    EXPECT_EQ(0, BRIX_AV_DEMUX_SlotCount());
}

// ---- sample listing ----

struct Listed {
    // Fields default to -1 so a field left unset stands out; data is filled only when the sample
    // carries bytes.
    int stream = -1;
    int kind = -1;
    int64_t pos = -1;
    int size = -1;
    int64_t timeMs = -1;
    bool key = false;
    std::vector<uint8_t> data;
    // Compares every field including data, which EXPECT_EQ on vectors of Listed needs; operator<<
    // prints failing entries.
    bool operator==(const Listed& o) const {
        return stream == o.stream && kind == o.kind && pos == o.pos && size == o.size &&
               timeMs == o.timeMs && key == o.key && data == o.data;
    }
};

std::ostream& operator<<(std::ostream& os, const Listed& l) {
    return os << "stream " << l.stream << " at " << l.pos << " size " << l.size << " " << l.timeMs
              << " ms" << (l.key ? " key" : "");
}

// user must be a std::vector<Listed>; the callback always returns 0, so listing runs to the end.
int listSample(void* user, const BRIX_AV_DEMUX_SAMPLE* s) {
    auto* out = static_cast<std::vector<Listed>*>(user);
    Listed l{s->stream_index, s->kind, s->pos, s->size, s->time_ms, s->key_frame != 0, {}};
    if (s->data != nullptr)
        l.data.assign(s->data, s->data + s->size);
    out->push_back(l);
    return 0;
}

// What libavformat itself reads from the file, packet by packet, in the same form.
std::vector<Listed> referenceSamples(const std::string& path) {
    Probe probe(path);
    std::vector<Listed> out;
    for (unsigned i = 0; probe.ctx != nullptr && i < probe.ctx->nb_streams; i++) {
        const AVStream* st = probe.ctx->streams[i];
        const int kind = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? BRIX_AV_TRACK_VIDEO
                                                                        : BRIX_AV_TRACK_AUDIO;
        for (AVPacket* p : probe.packets(int(i))) {
            out.push_back(
                {int(i),
                 kind,
                 p->pos,
                 p->size,
                 av_rescale_q_rnd(p->dts, st->time_base, AVRational{1, 1000}, AV_ROUND_DOWN),
                 (p->flags & AV_PKT_FLAG_KEY) != 0,
                 {}});
            av_packet_free(&p);
        }
    }
    return out;
}

// A stable sort groups samples by stream but keeps each stream's order, so only interleaving may
// differ between two listings.
std::vector<Listed> byStream(std::vector<Listed> samples) {
    std::stable_sort(samples.begin(), samples.end(),
                     [](const Listed& a, const Listed& b) { return a.stream < b.stream; });
    return samples;
}

// Listing must use no slot: the slot count stays 0 and ctx->slot is -1.
TEST_F(Mp4Demux, ListsWhereEverySampleLiesWithoutReadingIt) {
    const std::string fragmented = dir.path("fragmented.mp4");
    ASSERT_TRUE(writeMp4(fragmented, *video, *audio, "frag_keyframe+empty_moov"));
    // A plain file is listed from its index, a fragmented one packet by packet: both give where
    // libavformat finds each sample.
    for (const std::string& path : {file, fragmented}) {
        SCOPED_TRACE(path);
        auto ctx = storeContext(path);
        std::vector<Listed> listed;
        ASSERT_EQ(BRIX_AV_DEMUX_ListSamples(ctx.get(), &listed, listSample),
                  int64_t(video->packets.size() + audio->packets.size()));
        EXPECT_EQ(0, BRIX_AV_DEMUX_SlotCount());
        EXPECT_EQ(-1, ctx->slot);
        ASSERT_EQ(1, ctx->video_count);
        ASSERT_EQ(1, ctx->audio_count);
        EXPECT_GT(ctx->audio[0].config_len, 1); // the AudioSpecificConfig
        EXPECT_EQ(byStream(listed), byStream(referenceSamples(path)));

        // The bytes at each position are the sample as stored: length-prefixed NAL units.
        const std::vector<uint8_t> bytes = readFile(path);
        // Video is stream 0, so the first kFrames sorted entries are video frames, as the kind
        // assertion checks.
        const std::vector<Listed> frames = byStream(listed);
        for (size_t i = 0; i < size_t(kFrames); i++) {
            const Listed& f = frames[i];
            ASSERT_EQ(BRIX_AV_TRACK_VIDEO, f.kind);
            ASSERT_LE(uint64_t(f.pos + f.size), bytes.size());
            // Reads the big-endian 4-byte length of the first NAL unit; that length plus its
            // prefix must fit in the sample.
            const uint32_t first =
                uint32_t(bytes[size_t(f.pos)] << 24) | uint32_t(bytes[size_t(f.pos) + 1] << 16) |
                uint32_t(bytes[size_t(f.pos) + 2] << 8) | bytes[size_t(f.pos) + 3];
            EXPECT_LE(first + 4, uint32_t(f.size)) << i;
            EXPECT_EQ(i % kGop == 0, f.key) << i;
        }
    }
}

// With faststart the index comes before the data, so the sample stored last in the file can be cut
// away.
TEST_F(Mp4Demux, ListingLeavesOutSamplesBeyondACutFile) {
    // Index first, media data after it: cutting the file's tail cuts the last sample.
    const std::string faststart = dir.path("faststart.mp4");
    ASSERT_TRUE(writeMp4(faststart, *video, *audio, "faststart"));
    auto full = storeContext(faststart);
    std::vector<Listed> all;
    ASSERT_EQ(BRIX_AV_DEMUX_ListSamples(full.get(), &all, listSample),
              int64_t(video->packets.size() + audio->packets.size()));
    const auto last = std::max_element(
        all.begin(), all.end(), [](const Listed& a, const Listed& b) { return a.pos < b.pos; });
    std::vector<uint8_t> bytes = readFile(faststart);
    // Keeping pos + 1 bytes leaves the last sample with one byte, so it must be dropped and every
    // kept sample must end inside the shortened file.
    bytes.resize(size_t(last->pos) + 1);
    writeFile(faststart, bytes);

    auto cut = storeContext(faststart);
    std::vector<Listed> kept;
    EXPECT_EQ(BRIX_AV_DEMUX_ListSamples(cut.get(), &kept, listSample), int64_t(all.size() - 1));
    for (const Listed& l : kept)
        EXPECT_LE(uint64_t(l.pos + l.size), bytes.size()) << l;
}

// A file full of 0x5a, a missing path, and a valid file with a null user and callback must each
// return -1 without listing anything or holding a slot.
TEST_F(Mp4Demux, ListingRefusesWhatIsNoMp4) {
    const std::string garbage = dir.path("garbage.mp4");
    writeFile(garbage, std::vector<uint8_t>(4000, 0x5a));
    for (const std::string& path : {garbage, dir.path("missing.mp4")}) {
        SCOPED_TRACE(path);
        auto ctx = storeContext(path);
        std::vector<Listed> listed;
        EXPECT_EQ(-1, BRIX_AV_DEMUX_ListSamples(ctx.get(), &listed, listSample));
        EXPECT_TRUE(listed.empty());
        EXPECT_EQ(0, BRIX_AV_DEMUX_SlotCount());
    }
    auto ctx = storeContext(file);
    EXPECT_EQ(-1, BRIX_AV_DEMUX_ListSamples(ctx.get(), nullptr, nullptr));
}

} // namespace
