/*
 * Converts one per-recording file, MP4 or MF2, into records shaped like a bank's. A demuxer
 * callback collects a 16-byte reference for each packet of each track, copying only data-track
 * bytes into memory. Each video channel, the first audio track and the data tracks are then
 * described. assembleRecords merges all tracks by time into records whose payload positions point
 * into the file or into converted memory. The open file, the converted bytes, the samples and the
 * media description return in ConvertedRecording, and bytesPlaced tells the loader whether
 * anything was found.
 */
#include "RecordingConversion.h"

#include "AnnexB.h"
#include "DataPacket.h"
#include "Telemetry.h"
#include "velsor_aud_enc.h"
#include "velsor_av_demuxer.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace korvex {

namespace {

// Written as the rate byte of every video, audio and non-GPS telemetry record.
constexpr uint8_t kRateByte = 30;
constexpr uint8_t kGpsRateByte = 1;
// Frame counters stop here so they still fit the 8-bit frame index.
constexpr uint8_t kMaxFrameIndex = 255;
constexpr int32_t kMediaTypeVideo = 0;
constexpr int32_t kMediaTypeAudio = 1;
constexpr int32_t kCodecAac = 1;
constexpr uint32_t kMaxPictureSide = 16384;
// One data packet larger than this is damage, not telemetry.
constexpr uint32_t kMaxDataPacket = 16u * 1024 * 1024;
// Converted payloads are addressed by the 32-bit payload offset.
constexpr size_t kMaxConvertedBytes = UINT32_MAX;

// Where one packet is while a recording is converted: 16 bytes, whatever its payload size.
struct PacketRef {
    // 63 bits of position plus the key flag keep a reference at 16 bytes. For data tracks the
    // position is an offset into the collected raw bytes, not into the file.
    uint64_t position : 63; // in the file; data tracks: in the raw data bytes
    uint64_t key : 1;
    uint32_t size;
    uint32_t timeMs; // from the recording start
};
static_assert(sizeof(PacketRef) == 16, "a packet reference is 16 bytes");

enum class TrackKind { Video, Audio, Data };

struct Track {
    TrackKind kind = TrackKind::Data;
    int channel = 0;
    std::vector<PacketRef> packets;
    // Index of this track's first packet that assembleRecords has not yet taken.
    size_t next = 0;
};

// Packets timed after the duration plus slack are dropped; the sum is capped at UINT32_MAX
// milliseconds.
uint32_t lastMsOf(const RecordingSource& source) {
    return static_cast<uint32_t>(std::min<int64_t>(
        int64_t{source.durationSec} * 1000 + kDurationSlackMs, int64_t{UINT32_MAX}));
}

// AudioSpecificConfig of the AAC stream an ADTS header describes.
std::vector<uint8_t> audioConfigOf(const AdtsFields& f) {
    // The inverse of adtsFieldsOfConfig. Example: profile 1, rate index 4 and channel
    // configuration 2 give 0x12 0x10. A channel configuration of 0 is written as 2.
    const int channels = f.channelConfig == 0 ? 2 : f.channelConfig;
    return {static_cast<uint8_t>(((f.profile + 1) << 3) | (f.rateIndex >> 1)),
            static_cast<uint8_t>(((f.rateIndex & 1) << 7) | (channels << 3))};
}

// Builds the records: header fields the recorder's own records carry, where each payload is,
// telemetry payloads converted into memory.
class RecordAssembler {
public:
    RecordAssembler(ConvertedRecording& out, const RecordingSource& source)
        : out_(out), source_(source) {}

    // Serials count from 0 in each conversion. Example: startSec 1000 and timeMs 1500 give
    // 1001500000 µs, so sec is 1001 and usec is 500000. endSec follows the last record added,
    // which is the latest because records arrive in time order.
    void add(uint16_t type, uint8_t channel, uint8_t frameIndex, uint8_t rate, uint8_t resolution,
             int64_t timeMs, uint64_t position, uint32_t size) {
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
        setFilePosition(h, position);
        out_.records.push_back(h);
        out_.endSec = h.sec;
        payloadBytes_ += size;
    }

    // Stores a converted payload in memory; false when there is no room for it.
    bool addCopy(uint16_t type, uint8_t rate, int64_t timeMs, const std::vector<uint8_t>& bytes) {
        // Bounded so every converted offset fits 32 bits. Once the memory is full, one log line is
        // written and all later telemetry is dropped.
        std::vector<uint8_t>& memory = out_.converted;
        if (bytes.empty())
            return false;
        if (bytes.size() > kMaxConvertedBytes - memory.size()) {
            if (!reportedFull_)
                qDebug("Converted telemetry full: telemetry after %zu bytes dropped",
                       memory.size());
            reportedFull_ = true;
            return false;
        }
        const size_t at = memory.size();
        memory.insert(memory.end(), bytes.begin(), bytes.end());
        // The position is an offset into the converted bytes; telemetry sits on channel 0 with
        // frame index 0.
        add(type, 0, 0, rate, 0, timeMs, at, static_cast<uint32_t>(bytes.size()));
        return true;
    }

    int64_t payloadBytes() const { return payloadBytes_; }

private:
    ConvertedRecording& out_;
    const RecordingSource& source_;
    uint64_t serial_ = 0;
    int64_t payloadBytes_ = 0;
    bool reportedFull_ = false;
};

// Takes the packets of all tracks in time order and turns them into records.
void assembleRecords(std::vector<Track>& tracks, const RecordingSource& source,
                     const std::vector<uint8_t>& rawData, GSensorConverter::Container container,
                     ConvertedRecording& out) {
    // This is only a size hint. Data packets count twice because one packet can yield several
    // items; anything beyond that just grows the vector.
    size_t expected = 0;
    for (const Track& t : tracks)
        expected += t.packets.size() * (t.kind == TrackKind::Data ? 2 : 1);
    out.records.reserve(expected);
    RecordAssembler assembler(out, source);
    GSensorConverter gsensor(container);
    std::array<int, kMaxRecordingChannels> frameCounter{};
    std::array<bool, kMaxRecordingChannels> enabled{};
    const uint32_t lastMs = lastMsOf(source);
    const bool adts = out.audioPlace == PayloadPlace::FileAdts;
    out.endSec = source.startSec;

    // A merge by time: each pass takes the track whose next packet is earliest. The strict < gives
    // ties to the earlier track in `tracks`, which the callers fill with video, then audio, then
    // data.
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
        if (p.timeMs > lastMs)
            continue;

        switch (earliest->kind) {
        case TrackKind::Video: {
            const int c = earliest->channel;
            // A key frame restarts its channel's count at 0, and frames before a channel's first
            // key frame are dropped. Example: key, P, P, key gives 0, 1, 2, 0. The 300th frame
            // after a key stays at 255.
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
                          p.timeMs, p.position, p.size);
            break;
        }
        case TrackKind::Audio: {
            // With FileAdts each frame is handed out with a 7-byte header in front, so the listed
            // length counts it.
            const uint64_t size = uint64_t{p.size} + (adts ? kAdtsHeaderSize : 0);
            if (size >= UINT32_MAX)
                continue;
            assembler.add(kRecordAudio, 0, 0, kRateByte, 0, p.timeMs, p.position,
                          static_cast<uint32_t>(size));
            break;
        }
        case TrackKind::Data: {
            // Data positions index rawData; a reference outside it is skipped.
            if (p.position > rawData.size() || p.size > rawData.size() - p.position)
                continue;
            const int64_t timeUs = source.startSec * 1000000 + int64_t{p.timeMs} * 1000;
            const DataPacketContents contents = parseDataPacket(
                rawData.data() + p.position, p.size, gsensor,
                static_cast<uint32_t>(timeUs / 1000000), static_cast<uint32_t>(timeUs % 1000000));
            size_t sample = 0;
            for (const TelemetryItem& item : contents.items) {
                const bool gps = item.type == kRecordGps;
                const bool stored = assembler.addCopy(item.type, gps ? kGpsRateByte : kRateByte,
                                                      p.timeMs, item.payload);
                // Each non-GPS item takes as many of the packet's samples as its payload holds,
                // capped by those left. The samples join out.samples only when the item's payload
                // was stored, so samples never outrun records. GPS items take no samples.
                if (!gps) {
                    const size_t n = std::min(item.payload.size() / sizeof(TelemetrySample),
                                              contents.samples.size() - sample);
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
    // The sum of every listed payload length; when no packet was kept this is 0.
    out.bytesPlaced = assembler.payloadBytes();
}

// The resolution code changes only for sizes recordingResolutionCode knows; any other size keeps
// the code already in `out`, which starts as the catalogue's.
void describeChannel(ConvertedRecording& out, int channel, int codec, uint32_t width,
                     uint32_t height, const uint8_t* config, size_t configSize) {
    out.width[channel] = width;
    out.height[channel] = height;
    out.resolution[channel] = recordingResolutionCode(width, height, out.resolution[channel]);
    out.video[channel].type = kMediaTypeVideo;
    out.video[channel].codec = codec;
    out.video[channel].extradata = annexBParameterSets(codec, config, configSize);
}

// Appends a data packet's bytes to `raw`; false when it is out of bounds or cannot be read.
bool keepDataPacket(std::vector<uint8_t>& raw, const uint8_t* bytes, uint32_t size,
                    PacketRef& ref) {
    // The recorded position is the packet's offset in `raw`.
    if (size > kMaxDataPacket)
        return false;
    ref.position = raw.size();
    raw.insert(raw.end(), bytes, bytes + size);
    return true;
}

// ---- MP4 ----

struct Mp4Input {
    const PayloadFile* file = nullptr;
    uint64_t position = 0;
    uint32_t lastMs = 0;
    std::map<int, std::vector<PacketRef>> byStream;
    std::vector<uint8_t> rawData;
};

// The demuxer's read callback. It reads at the current position, shortened at the end of the file;
// the end of the file and a failed read both return BRIX_AV_DEMUX_IO_EOF.
int readMp4(void* user, uint8_t* buf, int size) {
    auto* in = static_cast<Mp4Input*>(user);
    const uint64_t fileSize = in->file->size();
    if (size <= 0 || in->position >= fileSize)
        return BRIX_AV_DEMUX_IO_EOF;
    const auto n = static_cast<size_t>(std::min<uint64_t>(uint64_t(size), fileSize - in->position));
    if (!in->file->readAt(in->position, buf, n))
        return BRIX_AV_DEMUX_IO_EOF;
    in->position += n;
    return static_cast<int>(n);
}

// The seek callback. The FORCE bit is dropped and the other modes work like lseek, plus a query
// for the size. A target past the end is accepted, and the next read then reports end of file; a
// negative target or an unknown mode gives -1.
int64_t seekMp4(void* user, int64_t offset, int whence) {
    auto* in = static_cast<Mp4Input*>(user);
    const auto fileSize = static_cast<int64_t>(in->file->size());
    whence &= ~BRIX_AV_DEMUX_SEEK_FORCE;
    int64_t target = 0;
    switch (whence) {
    case BRIX_AV_DEMUX_SEEK_SIZE:
        return fileSize;
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = static_cast<int64_t>(in->position) + offset;
        break;
    case SEEK_END:
        target = fileSize + offset;
        break;
    default:
        return -1;
    }
    if (target < 0)
        return -1;
    in->position = static_cast<uint64_t>(target);
    return target;
}

// Samples with a negative size, time or position, or timed past lastMs, are left out. Data samples
// arrive with their bytes, which are copied into rawData; other kinds keep only their file
// position.
int collectMp4Sample(void* user, const BRIX_AV_DEMUX_SAMPLE* s) {
    auto* in = static_cast<Mp4Input*>(user);
    if (s->size < 0 || s->time_ms < 0 || s->time_ms > in->lastMs || s->pos < 0)
        return 0;
    PacketRef ref{};
    ref.key = s->key_frame != 0;
    ref.size = static_cast<uint32_t>(s->size);
    ref.timeMs = static_cast<uint32_t>(s->time_ms);
    if (s->kind == BRIX_AV_TRACK_DATA) {
        if (s->data == nullptr || !keepDataPacket(in->rawData, s->data, ref.size, ref))
            return 0;
    } else {
        ref.position = static_cast<uint64_t>(s->pos);
    }
    in->byStream[s->stream_index].push_back(ref);
    return 0;
}

// Rebuilds the frames of a track whose NAL lengths are not 4 bytes long as Annex-B in memory;
// frames that are damaged or cannot be read are left out.
void rebuildInMemory(std::vector<PacketRef>& packets, int lengthSize, const PayloadFile& file,
                     std::vector<uint8_t>& memory) {
    // Used when NAL lengths are neither absent nor 4 bytes long, where an in-place rewrite to
    // start codes would not fit. Each frame is read, rebuilt and appended to `memory`, and its
    // reference is pointed there.
    std::vector<uint8_t> sample;
    std::vector<PacketRef> kept;
    kept.reserve(packets.size());
    for (PacketRef p : packets) {
        sample.resize(p.size);
        if (!file.readAt(p.position, sample.data(), sample.size()))
            continue;
        const std::vector<uint8_t> frame =
            annexBFromLengthPrefixed(sample.data(), sample.size(), lengthSize);
        if (frame.empty() || frame.size() > kMaxConvertedBytes - memory.size())
            continue;
        p.position = memory.size();
        p.size = static_cast<uint32_t>(frame.size());
        memory.insert(memory.end(), frame.begin(), frame.end());
        kept.push_back(p);
    }
    packets = std::move(kept);
}

// ---- MF2 ----

struct Mf2Input {
    const BRIX_MF2_MEDIA* media = nullptr;
    const PayloadFile* file = nullptr;
    uint32_t lastMs = 0;
    std::vector<std::vector<PacketRef>> byTrack;
    std::vector<uint8_t> rawData;
    std::vector<uint8_t> firstAudioHead;
    std::vector<uint8_t> scratch;
};

int videoCodecOf(const BRIX_MF2_TRACK& track) {
    // Per-recording media are H.265 unless the track says H.264.
    return track.codec == kCodecH264 ? kCodecH264 : kCodecH265;
}

// Chunks of an unknown track, or timed past lastMs, are dropped. byTrack is sized on the first
// kept chunk.
int collectMf2Chunk(void* user, const BRIX_MF2_CHUNK* chunk) {
    auto* in = static_cast<Mf2Input*>(user);
    const BRIX_MF2_MEDIA& media = *in->media;
    if (chunk->track < 0 || chunk->track >= media.track_count || chunk->time_ms > in->lastMs)
        return 0;
    const BRIX_MF2_TRACK& track = media.tracks[chunk->track];
    // Information chunks met among the packets are filed with track 0: not a picture.
    if (chunk->tag != track.kind)
        return 0;
    if (in->byTrack.empty())
        in->byTrack.resize(static_cast<size_t>(media.track_count));
    PacketRef ref{};
    ref.position = chunk->offset;
    ref.size = chunk->size;
    ref.timeMs = static_cast<uint32_t>(chunk->time_ms);
    if (track.kind == MF2_TAG_VIDEO) {
        const int codec = videoCodecOf(track);
        // The key flag comes from the chunk's head bytes; when those do not decide it, the whole
        // chunk is read from the file.
        std::optional<bool> key = annexBKeyFrameFromHead(codec, chunk->head, chunk->head_len);
        if (!key && chunk->size > chunk->head_len) {
            // Long leading units (SEI): the slices lie further in.
            in->scratch.resize(chunk->size);
            key = in->file->readAt(chunk->offset, in->scratch.data(), chunk->size) &&
                  isAnnexBKeyFrame(codec, in->scratch.data(), chunk->size);
        }
        // A chunk that stays undecided or unreadable counts as a non-key frame.
        ref.key = key.value_or(false);
    } else if (track.kind == MF2_TAG_DATA) {
        // Data bytes are read now and kept in rawData, because they are converted in memory later.
        in->scratch.resize(chunk->size);
        if (!in->file->readAt(chunk->offset, in->scratch.data(), chunk->size) ||
            !keepDataPacket(in->rawData, in->scratch.data(), chunk->size, ref))
            return 0;
    } else if (in->firstAudioHead.empty() && chunk->track == media.video_count) {
        in->firstAudioHead.assign(chunk->head, chunk->head + chunk->head_len);
    }
    in->byTrack[static_cast<size_t>(chunk->track)].push_back(ref);
    return 0;
}

bool plausiblePicture(uint32_t width, uint32_t height) {
    return width >= 1 && width <= kMaxPictureSide && height >= 1 && height <= kMaxPictureSide;
}

} // namespace

// Four picture sizes map to fixed codes and any other size returns `previous`. Example: 1920x1080
// gives 15, while 800x600 gives `previous`.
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

// bytesPlaced starts at -1, which the caller gets when the file cannot be opened.
ConvertedRecording convertMp4Recording(const RecordingSource& source,
                                       const std::array<uint8_t, kMaxRecordingChannels>& codes) {
    ConvertedRecording out;
    out.resolution = codes;
    out.bytesPlaced = -1;
    if (!out.file.open(source.path)) {
        qDebug("Cannot open recording %s", source.path.toUtf8().constData());
        return out;
    }
    // The file is read through callbacks on our own descriptor: no limit on the path's length.
    const auto ctx = std::make_unique<BRIX_AV_DEMUX_CONTEXT>();
    std::snprintf(ctx->path, sizeof ctx->path, "%s", "recording.mp4");
    ctx->input_mode = BRIX_AV_DEMUX_INPUT_CALLBACK;
    ctx->probe = 1;
    ctx->output_mode = BRIX_AV_DEMUX_OUTPUT_CALLBACK;
    ctx->read = readMp4;
    ctx->seek = seekMp4;
    std::strcpy(ctx->prefix[BRIX_AV_PREFIX_VIDEO], "vid");
    std::strcpy(ctx->prefix[BRIX_AV_PREFIX_AUDIO], "aud");
    std::strcpy(ctx->prefix[BRIX_AV_PREFIX_SUBTITLE], "sub");
    std::strcpy(ctx->prefix[BRIX_AV_PREFIX_DATA], "dat");

    Mp4Input input;
    input.file = &out.file;
    input.lastMs = lastMsOf(source);
    // The demuxer drives readMp4, seekMp4 and collectMp4Sample. A negative result is reported as
    // -1 and 0 stays 0, so an empty recording can be told from a failure.
    const int64_t listed = BRIX_AV_DEMUX_ListSamples(ctx.get(), &input, collectMp4Sample);
    if (listed < 1) {
        out.bytesPlaced = listed < 0 ? -1 : 0;
        return out;
    }

    std::vector<Track> tracks;
    // Channels past kMaxRecordingChannels are ignored.
    const int videos = std::clamp(ctx->video_count, 0, kMaxRecordingChannels);
    for (int i = 0; i < videos; ++i) {
        const BRIX_AV_DEMUX_VIDEO_TRACK& v = ctx->video[i];
        const size_t configSize =
            static_cast<size_t>(std::clamp(v.config_len, 0, BRIX_AV_DEMUX_CONFIG_MAX));
        describeChannel(out, i, v.codec, static_cast<uint32_t>(std::max(v.width, 0)),
                        static_cast<uint32_t>(std::max(v.height, 0)), v.config, configSize);
        // operator[] gives an empty list for a stream that listed no sample.
        Track track{TrackKind::Video, i, std::move(input.byStream[v.stream_index])};
        const int lengthSize = nalLengthSizeOf(v.codec, v.config, configSize);
        // A length size of 0 means payloads are handed out as stored, and 4 means start codes
        // replace the lengths when the payload is read. Any other size means the frames are
        // rebuilt into converted memory now.
        if (lengthSize == 0) {
            out.videoPlace[i] = PayloadPlace::File;
        } else if (lengthSize == 4) {
            out.videoPlace[i] = PayloadPlace::FileLengthPrefixed;
        } else {
            out.videoPlace[i] = PayloadPlace::Memory;
            rebuildInMemory(track.packets, lengthSize, out.file, out.converted);
        }
        tracks.push_back(std::move(track));
    }
    out.channelCount = videos;
    // Only the first audio track is used. An AAC track whose config ADTS cannot carry is left out,
    // while other codecs are handed out as stored.
    if (ctx->audio_count > 0) {
        const BRIX_AV_DEMUX_AUDIO_TRACK& a = ctx->audio[0];
        out.audio.type = kMediaTypeAudio;
        out.audio.codec = a.codec;
        bool usable = true;
        if (a.codec == kCodecAac) {
            const size_t configSize =
                static_cast<size_t>(std::clamp(a.config_len, 0, BRIX_AV_DEMUX_AUDIO_CONFIG_MAX));
            usable = adtsFieldsOfConfig(a.config, configSize, &out.adts);
            if (usable) {
                out.audioPlace = PayloadPlace::FileAdts;
                // What the frames' ADTS headers say, as for MF2 recordings.
                out.audio.extradata = audioConfigOf(out.adts);
                // The audio decoder is set up from an ADTS header, as the recorder's own
                // frames carry it.
                uint8_t header[kAdtsHeaderSize];
                // A header for an empty frame is enough here, since only its fields are used.
                if (writeAdtsHeader(out.adts, kAdtsHeaderSize, header))
                    __adec_utils_parse_aac_adts_info(header, sizeof header);
            } else {
                qDebug("Audio of %s: an AAC configuration an ADTS header cannot carry; no sound",
                       source.path.toUtf8().constData());
            }
        } else {
            out.audioPlace = PayloadPlace::File;
        }
        if (usable) {
            out.audioSampleRate = a.sample_rate;
            out.audioChannels = a.channels;
            tracks.push_back({TrackKind::Audio, 0, std::move(input.byStream[a.stream_index])});
        }
    }
    // Data tracks are found in the general track list by kind.
    const int trackCount = std::clamp(ctx->track_count, 0, BRIX_AV_DEMUX_MAX_TRACK);
    for (int i = 0; i < trackCount; ++i)
        if (ctx->tracks[i].kind == BRIX_AV_TRACK_DATA)
            tracks.push_back(
                {TrackKind::Data, 0, std::move(input.byStream[ctx->tracks[i].stream_index])});
    // The lists still needed were moved out above; the rest are freed before assembly.
    input.byStream.clear();

    assembleRecords(tracks, source, input.rawData, GSensorConverter::Container::Mp4, out);
    return out;
}

// The scan reads the file by path itself, while the chunk callback reads through out.file. A scan
// result below 1 is returned as bytesPlaced unchanged.
ConvertedRecording convertMf2Recording(const RecordingSource& source,
                                       const std::array<uint8_t, kMaxRecordingChannels>& codes) {
    ConvertedRecording out;
    out.resolution = codes;
    out.bytesPlaced = -1;
    if (!out.file.open(source.path)) {
        qDebug("Cannot open recording %s", source.path.toUtf8().constData());
        return out;
    }
    // Releases the media description through BRIX_AV_DEMUX_FreeMf2, then deletes it.
    struct Released {
        void operator()(BRIX_MF2_MEDIA* media) const {
            BRIX_AV_DEMUX_FreeMf2(media);
            delete media;
        }
    };
    const std::unique_ptr<BRIX_MF2_MEDIA, Released> media(new BRIX_MF2_MEDIA{});
    Mf2Input input;
    input.media = media.get();
    input.file = &out.file;
    input.lastMs = lastMsOf(source);
    const QByteArray path = QFile::encodeName(source.path);
    const int64_t listed =
        BRIX_AV_DEMUX_ScanMf2(path.constData(), media.get(), collectMf2Chunk, &input);
    if (listed < 1) {
        out.bytesPlaced = listed;
        return out;
    }
    input.scratch = {};
    // When no chunk was kept the callback never sized byTrack, so it is sized here to keep the
    // indexing below in range.
    input.byTrack.resize(static_cast<size_t>(std::max(media->track_count, 0)));
    // Tracks are taken as video, then audio, then the rest; the clamped counts keep each range
    // inside the track array.
    const int trackCount = std::clamp(media->track_count, 0, BRIX_MF2_MAX_TRACK);
    const int videoCount = std::clamp(media->video_count, 0, trackCount);
    const int audioCount = std::clamp(media->audio_count, 0, trackCount - videoCount);

    std::vector<Track> tracks;
    const int channels = std::min(videoCount, kMaxRecordingChannels);
    for (int i = 0; i < channels; ++i) {
        const BRIX_MF2_TRACK& v = media->tracks[i];
        uint32_t width = v.width;
        uint32_t height = v.height;
        // A side of 0 or past 16384 means the trailer's size is used instead, or 0 by 0 when that
        // is no better.
        if (!plausiblePicture(width, height)) {
            // The track's description is damaged: the trailer says what the channel shows.
            width = source.trailerPictures[i].width;
            height = source.trailerPictures[i].height;
            if (!plausiblePicture(width, height))
                width = height = 0;
        }
        const size_t configSize = std::min<size_t>(v.config_len, sizeof v.config);
        describeChannel(out, i, videoCodecOf(v), width, height, v.config, configSize);
        out.videoPlace[i] = PayloadPlace::File;
        tracks.push_back({TrackKind::Video, i, std::move(input.byTrack[i])});
    }
    out.channelCount = channels;
    if (audioCount > 0) {
        // This is the same index collectMf2Chunk used for firstAudioHead.
        const BRIX_MF2_TRACK& a = media->tracks[videoCount];
        out.audio.type = kMediaTypeAudio;
        // A codec of 0 is taken as AAC.
        out.audio.codec = a.codec != 0 ? static_cast<int32_t>(a.codec) : kCodecAac;
        const size_t configSize = std::min<size_t>(a.config_len, MF2_AUDIO_CONFIG_MAX);
        out.audio.extradata.assign(a.config, a.config + configSize);
        out.audioSampleRate = static_cast<int>(a.rate);
        out.audioChannels = static_cast<int>(a.width);
        AdtsFields stream;
        const std::vector<uint8_t>& head = input.firstAudioHead;
        // Fields the descriptor lacks are filled from the first frame's ADTS header, when it has
        // one.
        if (adtsFieldsOfHeader(head.data(), head.size(), &stream)) {
            // The audio decoder is set up from the first frame's ADTS header.
            __adec_utils_parse_aac_adts_info(head.data(), head.size());
            if (out.audio.extradata.empty())
                out.audio.extradata = audioConfigOf(stream);
            // A descriptor field the codec does not allow was given as 0: the stream says.
            if (out.audioSampleRate == 0)
                out.audioSampleRate = adtsSampleRate(stream.rateIndex);
            if (out.audioChannels == 0)
                out.audioChannels = stream.channelConfig;
        }
        // MF2 audio frames are handed out as stored.
        out.audioPlace = PayloadPlace::File;
        tracks.push_back({TrackKind::Audio, 0, std::move(input.byTrack[videoCount])});
    }
    // Tracks after the audio range are kept only when they are data tracks.
    for (int i = videoCount + audioCount; i < trackCount; ++i)
        if (media->tracks[i].kind == MF2_TAG_DATA)
            tracks.push_back({TrackKind::Data, 0, std::move(input.byTrack[i])});
    input.byTrack.clear();

    assembleRecords(tracks, source, input.rawData, GSensorConverter::Container::Mf2, out);
    return out;
}

} // namespace korvex
