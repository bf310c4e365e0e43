#include "RecordingConversion.h"

#include "AnnexB.h"
#include "DataPacket.h"
#include "Telemetry.h"
#include "velsor_aud_enc.h"
#include "velsor_av_demuxer.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace korvex {

namespace {

constexpr uint8_t kRateByte = 30;
constexpr uint8_t kGpsRateByte = 1;
constexpr uint8_t kMaxFrameIndex = 255;
constexpr int32_t kMediaTypeVideo = 0;
constexpr int32_t kMediaTypeAudio = 1;
constexpr int32_t kCodecAac = 1;

struct PacketRef {
    uint64_t offset = 0; // in the caller's buffer
    uint32_t size = 0;
    int64_t timeMs = 0; // from the recording start
    bool key = false;
};

enum class TrackKind { Video, Audio, Data };

struct Track {
    TrackKind kind = TrackKind::Data;
    int channel = 0;
    int codec = 0;
    std::vector<PacketRef> packets;
    size_t next = 0;
};

// AudioSpecificConfig of the AAC stream an ADTS header describes.
std::vector<uint8_t> audioConfigFromAdts(const uint8_t* p, size_t size) {
    if (size < 7 || p[0] != 0xFF || (p[1] & 0xF6) != 0xF0)
        return {};
    const int profile = p[2] >> 6;
    const int rateIndex = (p[2] >> 2) & 0x0F;
    int channels = ((p[2] & 1) << 2) | (p[3] >> 6);
    if (channels == 0)
        channels = 2;
    return {static_cast<uint8_t>(((profile + 1) << 3) | (rateIndex >> 1)),
            static_cast<uint8_t>(((rateIndex & 1) << 7) | (channels << 3))};
}

// Builds the records: header fields the recorder's own records carry, payload offsets into the
// buffer, telemetry payloads appended behind the demuxed bytes.
class RecordAssembler {
public:
    RecordAssembler(ConvertedRecording& out, const RecordingSource& source, uint8_t* buffer,
                    size_t capacity, size_t fill)
        : out_(out), source_(source), buffer_(buffer), capacity_(capacity), fill_(fill) {}

    void add(uint16_t type, uint8_t channel, uint8_t frameIndex, uint8_t rate, uint8_t resolution,
             int64_t timeMs, uint64_t payloadOffset, uint32_t size) {
        RecordHeader h{};
        h.type = type;
        h.serial = serial_++;
        h.payloadLength = size;
        const int64_t timeUs = source_.startSec * 1000000 + timeMs * 1000;
        h.sec = static_cast<uint32_t>(timeUs / 1000000);
        h.usec = static_cast<uint32_t>(timeUs % 1000000);
        h.frameIndex = frameIndex;
        h.rate = rate;
        h.resolution = resolution;
        h.channel = channel;
        h.owner = source_.owner;
        h.marker28 = 1;
        h.payloadOffset = static_cast<uint32_t>(payloadOffset);
        out_.records.push_back(h);
        out_.endSec = h.sec;
    }

    // Copies a converted payload behind the demuxed bytes; false when the buffer is full.
    bool addCopy(uint16_t type, uint8_t rate, int64_t timeMs, const std::vector<uint8_t>& bytes) {
        if (bytes.size() > capacity_ - fill_) {
            if (!reportedFull_)
                qDebug("Recording buffer full: telemetry after %zu bytes dropped", fill_);
            reportedFull_ = true;
            return false;
        }
        std::memcpy(buffer_ + fill_, bytes.data(), bytes.size());
        add(type, 0, 0, rate, 0, timeMs, fill_, static_cast<uint32_t>(bytes.size()));
        fill_ += bytes.size();
        return true;
    }

    size_t fill() const { return fill_; }

private:
    ConvertedRecording& out_;
    const RecordingSource& source_;
    uint8_t* buffer_;
    size_t capacity_;
    size_t fill_;
    uint64_t serial_ = 0;
    bool reportedFull_ = false;
};

// Takes the packets of all tracks in time order and turns them into records.
void assembleRecords(std::vector<Track>& tracks, const RecordingSource& source, uint8_t* buffer,
                     size_t capacity, size_t placed, GSensorConverter::Container container,
                     ConvertedRecording& out) {
    RecordAssembler assembler(out, source, buffer, capacity, placed);
    GSensorConverter gsensor(container);
    std::array<int, kMaxRecordingChannels> frameCounter{};
    std::array<bool, kMaxRecordingChannels> enabled{};
    bool audioSeen = false;
    const int64_t lastMs = int64_t{source.durationSec} * 1000 + kDurationSlackMs;
    out.endSec = source.startSec;

    for (;;) {
        Track* earliest = nullptr;
        for (Track& t : tracks)
            if (t.next < t.packets.size() &&
                (earliest == nullptr ||
                 t.packets[t.next].timeMs < earliest->packets[earliest->next].timeMs))
                earliest = &t;
        if (earliest == nullptr)
            break;
        const PacketRef p = earliest->packets[earliest->next++];
        if (p.offset > placed || p.size > placed - p.offset || p.timeMs > lastMs)
            continue;
        const uint8_t* payload = buffer + p.offset;

        switch (earliest->kind) {
        case TrackKind::Video: {
            const int c = earliest->channel;
            if (p.key) {
                frameCounter[c] = 0;
                enabled[c] = true;
            } else if (!enabled[c]) {
                continue; // undecodable without its key frame
            } else {
                // Saturate: a wrapped counter of 0 would pass for a key frame.
                frameCounter[c] = std::min(frameCounter[c] + 1, int{kMaxFrameIndex});
            }
            assembler.add(kRecordVideo, static_cast<uint8_t>(c),
                          static_cast<uint8_t>(frameCounter[c]), kRateByte, out.resolution[c],
                          p.timeMs, p.offset, p.size);
            break;
        }
        case TrackKind::Audio:
            if (!audioSeen) {
                audioSeen = true;
                // The audio decoder is set up from the first frame's ADTS header.
                __adec_utils_parse_aac_adts_info(payload, p.size);
                if (out.audio.extradata.empty())
                    out.audio.extradata = audioConfigFromAdts(payload, p.size);
            }
            assembler.add(kRecordAudio, 0, 0, kRateByte, 0, p.timeMs, p.offset, p.size);
            break;
        case TrackKind::Data: {
            const int64_t timeUs = source.startSec * 1000000 + p.timeMs * 1000;
            const DataPacketContents contents =
                parseDataPacket(payload, p.size, gsensor, static_cast<uint32_t>(timeUs / 1000000),
                                static_cast<uint32_t>(timeUs % 1000000));
            size_t sample = 0;
            for (const TelemetryItem& item : contents.items) {
                const bool gps = item.type == kRecordGps;
                const bool stored = assembler.addCopy(item.type, gps ? kGpsRateByte : kRateByte,
                                                      p.timeMs, item.payload);
                if (!gps) {
                    const size_t n = item.payload.size() / sizeof(TelemetrySample);
                    if (stored)
                        out.samples.insert(out.samples.end(), contents.samples.begin() + sample,
                                           contents.samples.begin() + sample + n);
                    sample += n;
                }
            }
            break;
        }
        }
    }
    out.bytesPlaced = static_cast<int64_t>(assembler.fill());
}

void describeChannel(ConvertedRecording& out, int channel, int codec, uint32_t width,
                     uint32_t height, const uint8_t* config, size_t configSize) {
    out.width[channel] = width;
    out.height[channel] = height;
    out.resolution[channel] = recordingResolutionCode(width, height, out.resolution[channel]);
    out.video[channel].type = kMediaTypeVideo;
    out.video[channel].codec = codec;
    out.video[channel].extradata = annexBParameterSets(codec, config, configSize);
}

// ---- MP4 ----

struct Mp4Collector {
    uint8_t* buffer = nullptr;
    size_t capacity = 0;
    size_t fill = 0;
    std::map<int, std::vector<PacketRef>> byStream;
};

int collectChunk(void* user, const BRIX_AV_DEMUX_CHUNK* chunk) {
    auto* c = static_cast<Mp4Collector*>(user);
    if (chunk->kind != BRIX_AV_TRACK_VIDEO && chunk->kind != BRIX_AV_TRACK_AUDIO &&
        chunk->kind != BRIX_AV_TRACK_DATA)
        return 0;
    if (chunk->size <= 0 || chunk->data == nullptr)
        return 0;
    const size_t size = static_cast<size_t>(chunk->size);
    if (size > c->capacity - c->fill) {
        qDebug("Recording does not fit its %zu-byte buffer; reading stops", c->capacity);
        return -1;
    }
    std::memcpy(c->buffer + c->fill, chunk->data, size);
    c->byStream[chunk->stream_index].push_back(
        {c->fill, static_cast<uint32_t>(size), chunk->time_ms, chunk->key_frame != 0});
    c->fill += size;
    return 0;
}

struct DemuxCloser {
    void operator()(BRIX_AV_DEMUX_CONTEXT* ctx) const {
        if (ctx->slot >= 0)
            BRIX_AV_DEMUX_Close(ctx);
        delete ctx;
    }
};

// ---- MF2 ----

struct Mf2MediaReleaser {
    void operator()(BRIX_MF2_MEDIA* media) const {
        BRIX_AV_DEMUX_FreeMf2(media);
        delete media;
    }
};

std::vector<PacketRef> mf2Packets(const BRIX_MF2_TRACK& track) {
    std::vector<PacketRef> packets;
    for (const BRIX_MF2_NODE* node = track.head; node != nullptr; node = node->next) {
        // Information chunks met among the packets are filed with track 0: not a picture.
        if (node->tag != track.kind)
            continue;
        packets.push_back({node->offset, node->size, node->time_ms, false});
    }
    return packets;
}

} // namespace

uint8_t recordingResolutionCode(uint32_t width, uint32_t height, uint8_t previous) {
    if (width == 1920 && height == 1080)
        return 15;
    if (width == 1280 && height == 720)
        return 14;
    if (width == 2560 && height == 1440)
        return 16;
    if (width == 704 && height == 480)
        return 17;
    return previous;
}

ConvertedRecording convertMp4Recording(const RecordingSource& source, uint8_t* buffer,
                                       size_t capacity,
                                       const std::array<uint8_t, kMaxRecordingChannels>& codes) {
    ConvertedRecording out;
    out.resolution = codes;
    out.bytesPlaced = -1;
    if (buffer == nullptr)
        return out;
    std::unique_ptr<BRIX_AV_DEMUX_CONTEXT, DemuxCloser> ctx(new BRIX_AV_DEMUX_CONTEXT{});
    ctx->slot = -1;
    const QByteArray path = QFile::encodeName(source.path);
    if (static_cast<size_t>(path.size()) >= sizeof ctx->path) {
        qDebug("Recording path too long for the demuxer: %s", path.constData());
        return out;
    }
    std::memcpy(ctx->path, path.constData(), static_cast<size_t>(path.size()));
    ctx->input_mode = BRIX_AV_DEMUX_INPUT_PATH;
    ctx->probe = 1;
    ctx->output_mode = BRIX_AV_DEMUX_OUTPUT_CALLBACK;
    std::strcpy(ctx->prefix[BRIX_AV_PREFIX_VIDEO], "vid");
    std::strcpy(ctx->prefix[BRIX_AV_PREFIX_AUDIO], "aud");
    std::strcpy(ctx->prefix[BRIX_AV_PREFIX_SUBTITLE], "sub");
    std::strcpy(ctx->prefix[BRIX_AV_PREFIX_DATA], "dat");
    ctx->output = collectChunk;

    Mp4Collector collector;
    collector.buffer = buffer;
    collector.capacity = capacity;
    const int64_t total = BRIX_AV_DEMUX_Open(ctx.get(), &collector);
    if (total < 1 || collector.fill == 0) {
        out.bytesPlaced = total < 1 ? total : 0;
        return out;
    }

    std::vector<Track> tracks;
    const int videos = std::clamp(ctx->video_count, 0, kMaxRecordingChannels);
    for (int i = 0; i < videos; ++i) {
        const BRIX_AV_DEMUX_VIDEO_TRACK& v = ctx->video[i];
        const size_t configSize =
            static_cast<size_t>(std::clamp(v.config_len, 0, BRIX_AV_DEMUX_CONFIG_MAX));
        describeChannel(out, i, v.codec, static_cast<uint32_t>(std::max(v.width, 0)),
                        static_cast<uint32_t>(std::max(v.height, 0)), v.config, configSize);
        tracks.push_back({TrackKind::Video, i, v.codec, collector.byStream[v.stream_index]});
    }
    out.channelCount = videos;
    if (ctx->audio_count > 0) {
        const BRIX_AV_DEMUX_AUDIO_TRACK& a = ctx->audio[0];
        out.audioSampleRate = a.sample_rate;
        out.audioChannels = a.channels;
        out.audio.type = kMediaTypeAudio;
        out.audio.codec = a.codec;
        tracks.push_back({TrackKind::Audio, 0, a.codec, collector.byStream[a.stream_index]});
    }
    const int trackCount = std::clamp(ctx->track_count, 0, BRIX_AV_DEMUX_MAX_TRACK);
    for (int i = 0; i < trackCount; ++i)
        if (ctx->tracks[i].kind == BRIX_AV_TRACK_DATA)
            tracks.push_back(
                {TrackKind::Data, 0, 0, collector.byStream[ctx->tracks[i].stream_index]});

    assembleRecords(tracks, source, buffer, capacity, collector.fill,
                    GSensorConverter::Container::Mp4, out);
    return out;
}

ConvertedRecording convertMf2Recording(const RecordingSource& source, uint8_t* buffer,
                                       size_t capacity,
                                       const std::array<uint8_t, kMaxRecordingChannels>& codes) {
    ConvertedRecording out;
    out.resolution = codes;
    out.bytesPlaced = -1;
    if (buffer == nullptr)
        return out;
    std::unique_ptr<BRIX_MF2_MEDIA, Mf2MediaReleaser> media(new BRIX_MF2_MEDIA{});
    const QByteArray path = QFile::encodeName(source.path);
    const int64_t placed = BRIX_AV_DEMUX_LoadMf2(path.constData(), buffer, capacity, media.get());
    if (placed < 1) {
        out.bytesPlaced = placed;
        return out;
    }
    const int trackCount = std::clamp(media->track_count, 0, BRIX_MF2_MAX_TRACK);
    const int videoCount = std::clamp(media->video_count, 0, trackCount);
    const int audioCount = std::clamp(media->audio_count, 0, trackCount - videoCount);

    std::vector<Track> tracks;
    const int channels = std::min(videoCount, kMaxRecordingChannels);
    for (int i = 0; i < channels; ++i) {
        const BRIX_MF2_TRACK& v = media->tracks[i];
        // Per-recording media are H.265 unless the track says H.264.
        const int codec = v.codec == kCodecH264 ? kCodecH264 : kCodecH265;
        const size_t configSize = std::min<size_t>(v.config_len, sizeof v.config);
        describeChannel(out, i, codec, v.width, v.height, v.config, configSize);
        Track t{TrackKind::Video, i, codec, mf2Packets(v)};
        for (PacketRef& p : t.packets)
            if (p.offset <= static_cast<uint64_t>(placed) &&
                p.size <= static_cast<uint64_t>(placed) - p.offset)
                p.key = isAnnexBKeyFrame(codec, buffer + p.offset, p.size);
        tracks.push_back(std::move(t));
    }
    out.channelCount = channels;
    if (audioCount > 0) {
        const BRIX_MF2_TRACK& a = media->tracks[videoCount];
        out.audioSampleRate = static_cast<int>(std::min<uint32_t>(a.rate, INT32_MAX));
        out.audioChannels = static_cast<int>(std::min<uint32_t>(a.width, INT32_MAX));
        out.audio.type = kMediaTypeAudio;
        out.audio.codec = a.codec != 0 ? static_cast<int32_t>(a.codec) : kCodecAac;
        const size_t configSize = std::min<size_t>(a.config_len, MF2_AUDIO_CONFIG_MAX);
        out.audio.extradata.assign(a.config, a.config + configSize);
        tracks.push_back({TrackKind::Audio, 0, out.audio.codec, mf2Packets(a)});
    }
    for (int i = videoCount + audioCount; i < trackCount; ++i)
        if (media->tracks[i].kind == MF2_TAG_DATA)
            tracks.push_back({TrackKind::Data, 0, 0, mf2Packets(media->tracks[i])});

    assembleRecords(tracks, source, buffer, capacity, static_cast<size_t>(placed),
                    GSensorConverter::Container::Mf2, out);
    return out;
}

} // namespace korvex
