/*
 * Tests the MF2 loader and scanner on files built in memory. Mf2Builder lays out an info chunk, a
 * table of track descriptors, then chunk headers each followed by its payload; build() can
 * override the track count or table size to make malformed headers. Mf2Load writes the bytes to a
 * temporary file and loads them into a buffer of exact capacity; Loaded then walks each track's
 * node list and cuts payloads from that buffer. Mf2Scan runs the scanner instead, and its
 * keepChunk callback records each chunk's tag, track, time, file offset and head bytes, and can
 * ask the scan to stop.
 */
#include "media_fixture.h"
#include "velsor_av_demuxer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

using namespace media_test;

namespace {

// Builds MF2 files the way the recorder lays them out.
class Mf2Builder {
public:
    // legacy selects the older info header, which carries no track count.
    explicit Mf2Builder(bool legacy = false) : legacy_(legacy) {}

    // Codec and rate are fixed values that the first load test reads back. The config goes into
    // the descriptor's fixed array and config_len is taken from the vector's size.
    Mf2Builder& video(uint32_t width, uint32_t height, std::vector<uint8_t> config) {
        MF2_TRACK_DESC d{};
        d.tag = MF2_TAG_INFO;
        d.kind = MF2_TAG_VIDEO;
        d.codec = 23;
        d.rate = 30;
        d.width = width;
        d.height = height;
        if (!config.empty())
            std::memcpy(d.u.video.config, config.data(), config.size());
        d.u.video.config_len = uint32_t(config.size());
        descs_.push_back(d);
        return *this;
    }
    // The width field carries the channel count here, set to 1; the track-field test overwrites it
    // with other counts.
    Mf2Builder& audio(std::vector<uint8_t> config) {
        MF2_TRACK_DESC d{};
        d.tag = MF2_TAG_INFO;
        d.kind = MF2_TAG_AUDIO;
        d.codec = 1;
        d.rate = 16000;
        d.width = 1;
        if (!config.empty())
            std::memcpy(d.u.audio.config, config.data(), config.size());
        d.u.audio.config_len = uint32_t(config.size());
        descs_.push_back(d);
        return *this;
    }
    // Only tag and kind are set; every other field stays zero.
    Mf2Builder& data() {
        MF2_TRACK_DESC d{};
        d.tag = MF2_TAG_INFO;
        d.kind = MF2_TAG_DATA;
        descs_.push_back(d);
        return *this;
    }
    Mf2Builder& chunk(uint32_t tag, uint32_t index, uint32_t timeMs, std::vector<uint8_t> payload) {
        return chunkWithSize(tag, index, timeMs, uint32_t(payload.size()), payload);
    }
    // size may disagree with the payload actually appended, so tests can claim more bytes than
    // follow. The header and payload go into chunks_, which build places after the descriptor
    // table.
    Mf2Builder& chunkWithSize(uint32_t tag, uint32_t index, uint32_t timeMs, uint32_t size,
                              const std::vector<uint8_t>& payload) {
        MF2_CHUNK_HEADER h{tag, index, timeMs, size};
        append(&h, sizeof h);
        chunks_.insert(chunks_.end(), payload.begin(), payload.end());
        return *this;
    }
    // Mutable access lets tests corrupt descriptors after adding them.
    std::vector<MF2_TRACK_DESC>& descs() { return descs_; }

    // Writes the info chunk header, the info record with table_size as the descriptor bytes unless
    // overridden, the descriptors, then the chunks. The legacy record has no track count, so
    // trackCountOverride only affects the current layout.
    std::vector<uint8_t> build(int64_t trackCountOverride = -1,
                               int64_t tableSizeOverride = -1) const {
        std::vector<uint8_t> out;
        const uint32_t tableSize = tableSizeOverride >= 0
                                       ? uint32_t(tableSizeOverride)
                                       : uint32_t(descs_.size() * sizeof(MF2_TRACK_DESC));
        MF2_CHUNK_HEADER h{legacy_ ? MF2_TAG_INFO_LEGACY : MF2_TAG_INFO, 0, 0,
                           uint32_t(legacy_ ? sizeof(MF2_INFO_LEGACY) : sizeof(MF2_INFO))};
        put(out, &h, sizeof h);
        if (legacy_) {
            MF2_INFO_LEGACY info{};
            info.table_size = tableSize;
            info.version = 1;
            put(out, &info, sizeof info);
        } else {
            MF2_INFO info{};
            info.table_size = tableSize;
            info.version = 1;
            std::strcpy(info.model, "TEST-CAM");
            info.start_time_ms = 1700000000000ull;
            info.track_count =
                trackCountOverride >= 0 ? uint32_t(trackCountOverride) : uint32_t(descs_.size());
            put(out, &info, sizeof info);
        }
        for (const auto& d : descs_)
            put(out, &d, sizeof d);
        out.insert(out.end(), chunks_.begin(), chunks_.end());
        return out;
    }

private:
    // Copies raw struct bytes in host layout, padding included.
    static void put(std::vector<uint8_t>& out, const void* p, size_t n) {
        auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    void append(const void* p, size_t n) { put(chunks_, p, n); }
    bool legacy_;
    std::vector<MF2_TRACK_DESC> descs_;
    std::vector<uint8_t> chunks_;
};

// A byte ramp wrapping at 256, with seed telling payloads apart: bytes(3, 254) is 254, 255, 0.
std::vector<uint8_t> bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; i++)
        out[i] = uint8_t(seed + i);
    return out;
}

// The destructor frees the track lists whether or not the load succeeded; result holds the
// loader's return.
struct Loaded {
    int64_t result = 0;
    BRIX_MF2_MEDIA media{};
    std::vector<uint8_t> buffer;
    ~Loaded() { BRIX_AV_DEMUX_FreeMf2(&media); }

    std::vector<const BRIX_MF2_NODE*> nodes(int track) const {
        std::vector<const BRIX_MF2_NODE*> out;
        for (const BRIX_MF2_NODE* n = media.tracks[track].head; n; n = n->next)
            out.push_back(n);
        return out;
    }
    // Node offsets are relative to the start of buffer.
    std::vector<uint8_t> payload(const BRIX_MF2_NODE* n) const {
        return std::vector<uint8_t>(buffer.begin() + n->offset,
                                    buffer.begin() + n->offset + n->size);
    }
};

class Mf2Load : public ::testing::Test {
protected:
    // The buffer is exactly capacity bytes long so that any write past it trips the sanitizer.
    void load(const std::vector<uint8_t>& file, size_t capacity, Loaded& out) {
        const std::string path = dir.path("rec.mf2");
        writeFile(path, file);
        out.buffer.assign(capacity, 0);
        out.result =
            BRIX_AV_DEMUX_LoadMf2(path.c_str(), out.buffer.data(), out.buffer.size(), &out.media);
    }
    // Four tracks (two video, one audio, one data) and six chunks of 100, 30, 50, 40, 60 and 31
    // bytes, 311 in all. A chunk's index counts within its kind: video index 1 is track 1, audio
    // index 0 is track 2, data index 0 is track 3.
    static Mf2Builder standard() {
        Mf2Builder b;
        b.video(1920, 1080, {0, 0, 0, 1, 0x40, 1})
            .video(1280, 720, {0, 0, 0, 1, 0x42})
            .audio({0x14, 0x08})
            .data()
            .chunk(MF2_TAG_VIDEO, 0, 0, bytes(100, 1))
            .chunk(MF2_TAG_AUDIO, 0, 700, bytes(30, 2))
            .chunk(MF2_TAG_VIDEO, 1, 10, bytes(50, 3))
            .chunk(MF2_TAG_DATA, 0, 20, bytes(40, 4))
            .chunk(MF2_TAG_VIDEO, 0, 33, bytes(60, 5))
            .chunk(MF2_TAG_AUDIO, 0, 1500, bytes(31, 6));
        return b;
    }
    TempDir dir;
};

// The result is the total payload bytes placed, and each track's nodes keep file order.
TEST_F(Mf2Load, FilesEveryChunkWithItsTrackInOrder) {
    Loaded l;
    load(standard().build(), 1 << 20, l);
    ASSERT_EQ(100 + 30 + 50 + 40 + 60 + 31, l.result);
    EXPECT_EQ(MF2_TAG_INFO, l.media.info_tag);
    EXPECT_EQ(1700000000000ull, l.media.info.start_time_ms);
    EXPECT_STREQ("TEST-CAM", l.media.info.model);
    ASSERT_EQ(4, l.media.track_count);
    EXPECT_EQ(2, l.media.video_count);
    EXPECT_EQ(1, l.media.audio_count);
    EXPECT_EQ(1, l.media.data_count);
    EXPECT_EQ(1920u, l.media.tracks[0].width);
    EXPECT_EQ(1080u, l.media.tracks[0].height);
    EXPECT_EQ(23u, l.media.tracks[0].codec);
    EXPECT_EQ(30u, l.media.tracks[0].rate);
    ASSERT_EQ(6u, l.media.tracks[0].config_len);
    EXPECT_EQ(0x40, l.media.tracks[0].config[4]);
    ASSERT_EQ(2u, l.media.tracks[2].config_len);
    EXPECT_EQ(0x14, l.media.tracks[2].config[0]);

    auto v0 = l.nodes(0);
    ASSERT_EQ(2u, v0.size());
    EXPECT_EQ(0, v0[0]->time_ms);
    EXPECT_EQ(33, v0[1]->time_ms);
    EXPECT_EQ(bytes(100, 1), l.payload(v0[0]));
    EXPECT_EQ(bytes(60, 5), l.payload(v0[1]));
    auto v1 = l.nodes(1);
    ASSERT_EQ(1u, v1.size());
    EXPECT_EQ(bytes(50, 3), l.payload(v1[0]));
    auto d = l.nodes(3);
    ASSERT_EQ(1u, d.size());
    EXPECT_EQ(MF2_TAG_DATA, d[0]->tag);
    EXPECT_EQ(bytes(40, 4), l.payload(d[0]));
}

// 700 − 1000 is clamped to 0 and 1500 − 1000 gives 500; video and data times are kept as written.
TEST_F(Mf2Load, AudioTimesAreShiftedBackOneSecondNeverBelowZero) {
    Loaded l;
    load(standard().build(), 1 << 20, l);
    auto a = l.nodes(2);
    ASSERT_EQ(2u, a.size());
    EXPECT_EQ(0, a[0]->time_ms);   // 700 ms
    EXPECT_EQ(500, a[1]->time_ms); // 1500 ms
    EXPECT_EQ(bytes(31, 6), l.payload(a[1]));
}

// Loading stops reading descriptors at the first whose tag is not the info tag, so two video
// tracks remain.
TEST_F(Mf2Load, TableEndingEarlyKeepsTheTracksReadSoFar) {
    Mf2Builder b = standard();
    b.descs()[2].tag = 0; // the audio descriptor is not a descriptor: the table ends there
    Loaded l;
    load(b.build(), 1 << 20, l);
    EXPECT_EQ(2, l.media.track_count);
    EXPECT_EQ(2, l.media.video_count);
    EXPECT_EQ(0, l.media.audio_count);
    // Video chunks still load; audio and data chunks address no track and are skipped.
    EXPECT_EQ(100 + 50 + 60, l.result);
    EXPECT_EQ(2u, l.nodes(0).size());
}

// The track count comes from table_size divided by the descriptor size, two here; the audio chunk
// at 2000 ms is shifted to 1000.
TEST_F(Mf2Load, LegacyHeaderDerivesTheTrackCountFromTheTableSize) {
    Mf2Builder b(true);
    b.video(1280, 720, {})
        .audio({})
        .chunk(MF2_TAG_VIDEO, 0, 0, bytes(10, 9))
        .chunk(MF2_TAG_AUDIO, 0, 2000, bytes(5, 1));
    Loaded l;
    load(b.build(), 1 << 20, l);
    EXPECT_EQ(MF2_TAG_INFO_LEGACY, l.media.info_tag);
    ASSERT_EQ(2, l.media.track_count);
    EXPECT_EQ(15, l.result);
    ASSERT_EQ(1u, l.nodes(1).size());
    EXPECT_EQ(1000, l.nodes(1)[0]->time_ms);
}

// expected is -1 when the file is refused outright, otherwise the payload bytes placed. Every case
// must also keep config_len within the limit, each node inside the buffer, and the node sizes
// summing to the result.
TEST_F(Mf2Load, HostileFilesStopCleanly) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        size_t capacity;
        int64_t expected; // payload bytes placed, -1 = refused
    };
    Mf2Builder truncatedChunk = standard();
    // Claims 5000 bytes where only 100 follow, so the appended chunk is dropped and 311 remains.
    truncatedChunk.chunkWithSize(MF2_TAG_VIDEO, 0, 66, 5000, bytes(100, 7));
    Mf2Builder hugeChunk = standard();
    // A size near 2^32 must not wrap the offset arithmetic; the chunk is dropped.
    hugeChunk.chunkWithSize(MF2_TAG_VIDEO, 0, 66, 0xFFFFFFF0u, bytes(16, 7));
    Mf2Builder badIndex = standard();
    // Indices 7 and 0xFFFFFFFF address no track and are skipped, while the valid 8-byte chunk
    // after them loads, giving 311 + 8.
    badIndex.chunk(MF2_TAG_VIDEO, 7, 70, bytes(20, 1))
        .chunk(MF2_TAG_AUDIO, 0xFFFFFFFFu, 70, bytes(20, 1))
        .chunk(MF2_TAG_VIDEO, 1, 80, bytes(8, 1));
    Mf2Builder unknownTag = standard();
    // An unknown tag ends the run, so even the valid video chunk after it is not loaded.
    unknownTag.chunk(MF2_FOURCC('J', 'U', 'N', 'K'), 0, 90, bytes(8, 1))
        .chunk(MF2_TAG_VIDEO, 0, 99, bytes(8, 1));
    Mf2Builder badConfig = standard();
    // An oversized config length must still leave config_len within the limit, with every chunk
    // loaded.
    badConfig.descs()[0].u.video.config_len = 0x7FFFFFFF;
    std::vector<uint8_t> cutHeader = standard().build();
    // Removing the 31-byte payload and 10 bytes of its header loses only the last chunk, so 311 −
    // 31 remain.
    cutHeader.resize(cutHeader.size() - 31 - 10); // last chunk header cut in the middle
    std::vector<uint8_t> garbage = bytes(300, 0x55);
    const std::vector<uint8_t> whole = standard().build();
    const std::vector<uint8_t> infoCut(whole.begin(), whole.begin() + 40);
    // 100 + 30 + 50 + 40 + 60 + 31.
    const int64_t all = 311;
    // With 160 bytes of capacity, the 100- and 30-byte chunks fit (130), and none of the later
    // chunks fits in the 30 bytes left.
    const Case cases[] = {
        {"empty", {}, 1024, -1},
        {"garbage", garbage, 1024, -1},
        {"info_cut", infoCut, 1024, -1},
        {"table_beyond_file", standard().build(-1, 0x7FFFFFF0), 1024, -1},
        {"absurd_track_count", standard().build(0xFFFFFFFF), 1 << 20, all},
        {"truncated_chunk", truncatedChunk.build(), 1 << 20, all},
        {"huge_chunk_size", hugeChunk.build(), 1 << 20, all},
        {"chunk_header_cut", cutHeader, 1 << 20, all - 31},
        {"index_out_of_range", badIndex.build(), 1 << 20, all + 8},
        {"unknown_tag_ends_chunks", unknownTag.build(), 1 << 20, all},
        {"buffer_too_small", standard().build(), 160, 100 + 30},
        {"config_length_absurd", badConfig.build(), 1 << 20, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded l;
        load(c.file, c.capacity, l);
        EXPECT_EQ(c.expected, l.result);
        uint64_t sum = 0;
        for (int t = 0; t < l.media.track_count; t++) {
            EXPECT_LE(l.media.tracks[t].config_len, uint32_t(MF2_VIDEO_CONFIG_MAX));
            for (const BRIX_MF2_NODE* n : l.nodes(t)) {
                EXPECT_LE(n->offset + n->size, c.capacity);
                sum += n->size;
            }
        }
        // A refused file places no nodes at all.
        EXPECT_EQ(c.expected < 0 ? 0u : uint64_t(c.expected), sum);
    }
}

// FreeMf2 must cope with the zeroed media left by a refused load.
TEST_F(Mf2Load, AbsentFileIsRefused) {
    BRIX_MF2_MEDIA media{};
    std::vector<uint8_t> buffer(16);
    EXPECT_EQ(-1, BRIX_AV_DEMUX_LoadMf2(dir.path("none.mf2").c_str(), buffer.data(), buffer.size(),
                                        &media));
    BRIX_AV_DEMUX_FreeMf2(&media);
}

// ---- scanning: where each chunk lies, without loading the file ----

struct Scanned {
    uint32_t tag;
    int track;
    int64_t timeMs;
    uint64_t offset;
    uint32_t size;
    std::vector<uint8_t> head;
};

// stopAfter of -1 means the callback never asks to stop.
struct ScanResult {
    int64_t result = 0;
    BRIX_MF2_MEDIA media{};
    std::vector<Scanned> chunks;
    int stopAfter = -1;
    ~ScanResult() { BRIX_AV_DEMUX_FreeMf2(&media); }
};

// Records the chunk, copying its head bytes, and returns -1 once stopAfter chunks are kept; with
// stopAfter 2, the second call asks the scan to stop.
int keepChunk(void* user, const BRIX_MF2_CHUNK* c) {
    auto* r = static_cast<ScanResult*>(user);
    r->chunks.push_back({c->tag, c->track, c->time_ms, c->offset, c->size,
                         std::vector<uint8_t>(c->head, c->head + c->head_len)});
    return r->stopAfter >= 0 && int(r->chunks.size()) >= r->stopAfter ? -1 : 0;
}

class Mf2Scan : public Mf2Load {
protected:
    // The scanner takes no buffer; offsets it reports index into the file itself.
    void scan(const std::vector<uint8_t>& file, ScanResult& out) {
        const std::string path = dir.path("scan.mf2");
        writeFile(path, file);
        out.result = BRIX_AV_DEMUX_ScanMf2(path.c_str(), &out.media, keepChunk, &out);
    }
};

// Audio times come shifted exactly as the loader shifts them (0 and 500). For chunks this short,
// head holds the whole payload.
TEST_F(Mf2Scan, HandsEveryChunkWithItsPlaceInTheFile) {
    const std::vector<uint8_t> file = standard().build();
    ScanResult r;
    scan(file, r);
    ASSERT_EQ(311, r.result);
    ASSERT_EQ(4, r.media.track_count);
    EXPECT_EQ(1920u, r.media.tracks[0].width);
    struct Expected {
        uint32_t tag;
        int track;
        int64_t timeMs;
        std::vector<uint8_t> payload;
    };
    const std::vector<Expected> expected = {
        {MF2_TAG_VIDEO, 0, 0, bytes(100, 1)}, {MF2_TAG_AUDIO, 2, 0, bytes(30, 2)},
        {MF2_TAG_VIDEO, 1, 10, bytes(50, 3)}, {MF2_TAG_DATA, 3, 20, bytes(40, 4)},
        {MF2_TAG_VIDEO, 0, 33, bytes(60, 5)}, {MF2_TAG_AUDIO, 2, 500, bytes(31, 6)},
    };
    ASSERT_EQ(expected.size(), r.chunks.size());
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE(i);
        const Scanned& c = r.chunks[i];
        EXPECT_EQ(expected[i].tag, c.tag);
        EXPECT_EQ(expected[i].track, c.track);
        EXPECT_EQ(expected[i].timeMs, c.timeMs);
        ASSERT_EQ(expected[i].payload.size(), c.size);
        ASSERT_LE(c.offset + c.size, file.size());
        EXPECT_EQ(expected[i].payload,
                  std::vector<uint8_t>(file.begin() + long(c.offset),
                                       file.begin() + long(c.offset + c.size)));
        EXPECT_EQ(expected[i].payload, c.head); // short chunks are shown whole
    }
}

TEST_F(Mf2Scan, ShowsTheHeadOfLargeChunksAndCrossesItsReadWindow) {
    // Many small chunks and a few large ones, so that chunk headers fall on every side of the
    // scan's read window.
    Mf2Builder b;
    b.video(1280, 720, {}).data();
    std::vector<std::vector<uint8_t>> payloads;
    for (int i = 0; i < 40000; i++) {
        // Every 1000th chunk is large: i = 999 gives a 300999-byte data chunk, since 999 is
        // divisible by 3. The others hold 0 to 6 bytes, including empty ones.
        const size_t size = i % 1000 == 999 ? 300000 + size_t(i) : size_t(i % 7);
        payloads.push_back(bytes(size, uint8_t(i)));
        b.chunk(i % 3 == 0 ? MF2_TAG_DATA : MF2_TAG_VIDEO, 0, uint32_t(i), payloads.back());
    }
    const std::vector<uint8_t> file = b.build();
    ScanResult r;
    scan(file, r);
    ASSERT_EQ(payloads.size(), r.chunks.size());
    int64_t total = 0;
    for (size_t i = 0; i < payloads.size(); i++) {
        const Scanned& c = r.chunks[i];
        ASSERT_EQ(payloads[i].size(), c.size) << i;
        ASSERT_EQ(int64_t(i), c.timeMs);
        // The head holds the first min(size, BRIX_MF2_HEAD_MAX) bytes of each chunk.
        const size_t shown = std::min<size_t>(c.size, BRIX_MF2_HEAD_MAX);
        ASSERT_EQ(std::vector<uint8_t>(payloads[i].begin(), payloads[i].begin() + long(shown)),
                  c.head)
            << i;
        ASSERT_EQ(payloads[i], std::vector<uint8_t>(file.begin() + long(c.offset),
                                                    file.begin() + long(c.offset + c.size)))
            << i;
        total += c.size;
    }
    EXPECT_EQ(total, r.result);
}

// The first chunk (100 bytes) returns 0; the second returns -1 and is left out of the total, so
// the result is 100.
TEST_F(Mf2Scan, StopsWhenTheCallerAsks) {
    ScanResult r;
    r.stopAfter = 2;
    scan(standard().build(), r);
    EXPECT_EQ(2u, r.chunks.size());
    EXPECT_EQ(100, r.result); // the chunk that asked to stop is not counted
}

// The scanner's versions of the loader's malformed-file cases. With no buffer, each reported chunk
// must instead lie within the file.
TEST_F(Mf2Scan, HostileFilesStopWithinTheFile) {
    Mf2Builder truncatedChunk = standard();
    truncatedChunk.chunkWithSize(MF2_TAG_VIDEO, 0, 66, 5000, bytes(100, 7));
    Mf2Builder hugeChunk = standard();
    hugeChunk.chunkWithSize(MF2_TAG_VIDEO, 0, 66, 0xFFFFFFF0u, bytes(16, 7));
    std::vector<uint8_t> cutHeader = standard().build();
    cutHeader.resize(cutHeader.size() - 31 - 10);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int64_t expected;
    };
    const Case cases[] = {
        {"empty", {}, -1},
        {"garbage", bytes(300, 0x55), -1},
        {"table_beyond_file", standard().build(-1, 0x7FFFFFF0), -1},
        {"absurd_track_count", standard().build(0xFFFFFFFF), 311},
        {"truncated_chunk", truncatedChunk.build(), 311},
        {"huge_chunk_size", hugeChunk.build(), 311},
        {"chunk_header_cut", cutHeader, 311 - 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanResult r;
        scan(c.file, r);
        EXPECT_EQ(c.expected, r.result);
        int64_t sum = 0;
        for (const Scanned& chunk : r.chunks) {
            EXPECT_LE(chunk.offset + chunk.size, c.file.size());
            sum += chunk.size;
        }
        EXPECT_EQ(std::max<int64_t>(c.expected, 0), sum);
    }
}

// Implausible values come back as zero: an audio rate the codec cannot signal becomes rate 0, and
// a bad channel count becomes 0. For video, width and height are zeroed together whenever either
// one is out of range, as with the huge and empty pictures.
TEST_F(Mf2Scan, TrackFieldsTheCodecsDoNotAllowAreGivenAsZero) {
    struct Case {
        const char* name;
        uint32_t channels, rate, width, height;
        uint32_t expectChannels, expectRate, expectWidth, expectHeight;
    };
    const Case cases[] = {
        {"plausible", 2, 44100, 1920, 1080, 2, 44100, 1920, 1080},
        {"fuzzed channel count", 0xC1233164u, 16000, 1280, 720, 0, 16000, 1280, 720},
        {"no channels", 0, 16000, 1280, 720, 0, 16000, 1280, 720},
        {"rate AAC cannot signal", 1, 44101, 1280, 720, 1, 0, 1280, 720},
        {"huge picture", 1, 48000, 0x7FFFFFFF, 720, 1, 48000, 0, 0},
        {"empty picture", 8, 8000, 1280, 0, 8, 8000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mf2Builder b;
        b.video(c.width, c.height, {0, 0, 0, 1, 0x40}).audio({0x12, 0x10});
        b.descs()[1].width = c.channels;
        b.descs()[1].rate = c.rate;
        ScanResult r;
        scan(b.chunk(MF2_TAG_VIDEO, 0, 0, bytes(10, 1)).build(), r);
        ASSERT_EQ(2, r.media.track_count);
        EXPECT_EQ(c.expectWidth, r.media.tracks[0].width);
        EXPECT_EQ(c.expectHeight, r.media.tracks[0].height);
        EXPECT_EQ(c.expectChannels, r.media.tracks[1].width);
        EXPECT_EQ(c.expectRate, r.media.tracks[1].rate);
    }
}

// Opening a FIFO for reading blocks until a writer appears, so both calls must refuse it with -1
// rather than open it.
TEST_F(Mf2Scan, AFifoIsRefusedWithoutWaitingForAWriter) {
    const std::string fifo = dir.path("pipe.MF2");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    ScanResult r;
    EXPECT_EQ(-1, BRIX_AV_DEMUX_ScanMf2(fifo.c_str(), &r.media, keepChunk, &r));
    Loaded l;
    l.buffer.assign(64, 0);
    EXPECT_EQ(-1, BRIX_AV_DEMUX_LoadMf2(fifo.c_str(), l.buffer.data(), l.buffer.size(), &l.media));
}

} // namespace
