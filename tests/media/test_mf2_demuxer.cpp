#include "media_fixture.h"
#include "velsor_av_demuxer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace media_test;

namespace {

// Builds MF2 files the way the recorder lays them out.
class Mf2Builder {
public:
    explicit Mf2Builder(bool legacy = false) : legacy_(legacy) {}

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
    Mf2Builder& chunkWithSize(uint32_t tag, uint32_t index, uint32_t timeMs, uint32_t size,
                              const std::vector<uint8_t>& payload) {
        MF2_CHUNK_HEADER h{tag, index, timeMs, size};
        append(&h, sizeof h);
        chunks_.insert(chunks_.end(), payload.begin(), payload.end());
        return *this;
    }
    std::vector<MF2_TRACK_DESC>& descs() { return descs_; }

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
    static void put(std::vector<uint8_t>& out, const void* p, size_t n) {
        auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    void append(const void* p, size_t n) { put(chunks_, p, n); }
    bool legacy_;
    std::vector<MF2_TRACK_DESC> descs_;
    std::vector<uint8_t> chunks_;
};

std::vector<uint8_t> bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; i++)
        out[i] = uint8_t(seed + i);
    return out;
}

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

TEST_F(Mf2Load, AudioTimesAreShiftedBackOneSecondNeverBelowZero) {
    Loaded l;
    load(standard().build(), 1 << 20, l);
    auto a = l.nodes(2);
    ASSERT_EQ(2u, a.size());
    EXPECT_EQ(0, a[0]->time_ms);   // 700 ms
    EXPECT_EQ(500, a[1]->time_ms); // 1500 ms
    EXPECT_EQ(bytes(31, 6), l.payload(a[1]));
}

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

TEST_F(Mf2Load, HostileFilesStopCleanly) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        size_t capacity;
        int64_t expected; // payload bytes placed, -1 = refused
    };
    Mf2Builder truncatedChunk = standard();
    truncatedChunk.chunkWithSize(MF2_TAG_VIDEO, 0, 66, 5000, bytes(100, 7));
    Mf2Builder hugeChunk = standard();
    hugeChunk.chunkWithSize(MF2_TAG_VIDEO, 0, 66, 0xFFFFFFF0u, bytes(16, 7));
    Mf2Builder badIndex = standard();
    badIndex.chunk(MF2_TAG_VIDEO, 7, 70, bytes(20, 1))
        .chunk(MF2_TAG_AUDIO, 0xFFFFFFFFu, 70, bytes(20, 1))
        .chunk(MF2_TAG_VIDEO, 1, 80, bytes(8, 1));
    Mf2Builder unknownTag = standard();
    unknownTag.chunk(MF2_FOURCC('J', 'U', 'N', 'K'), 0, 90, bytes(8, 1))
        .chunk(MF2_TAG_VIDEO, 0, 99, bytes(8, 1));
    Mf2Builder badConfig = standard();
    badConfig.descs()[0].u.video.config_len = 0x7FFFFFFF;
    std::vector<uint8_t> cutHeader = standard().build();
    cutHeader.resize(cutHeader.size() - 31 - 10); // last chunk header cut in the middle
    std::vector<uint8_t> garbage = bytes(300, 0x55);
    const std::vector<uint8_t> whole = standard().build();
    const std::vector<uint8_t> infoCut(whole.begin(), whole.begin() + 40);
    const int64_t all = 311;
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
        EXPECT_EQ(c.expected < 0 ? 0u : uint64_t(c.expected), sum);
    }
}

TEST_F(Mf2Load, AbsentFileIsRefused) {
    BRIX_MF2_MEDIA media{};
    std::vector<uint8_t> buffer(16);
    EXPECT_EQ(-1, BRIX_AV_DEMUX_LoadMf2(dir.path("none.mf2").c_str(), buffer.data(), buffer.size(),
                                        &media));
    BRIX_AV_DEMUX_FreeMf2(&media);
}

} // namespace
