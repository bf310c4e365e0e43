// Encoding of per-recording media content: H.265 video per channel (libx265; the test pattern at
// constant quality, or the road scene at a bit rate), the beep as AAC, and the telemetry packets.
#include "DataTrack.h"
#include "EncoderRate.h"
#include "FfmpegPtr.h"
#include "RecordingMedia.h"
#include "RoadScene.h"
#include "SensorModel.h"
#include "TestPattern.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace korvex::forge {

namespace {

// Returns the picture size configured for channel `c`; a channel past the end of `r.pictures`, or
// one whose size is not valid, falls back to 1920x1080.
QSize pictureOf(const ForgeRecording& r, int c) {
    if (c < int(r.pictures.size()) && r.pictures[size_t(c)].isValid())
        return r.pictures[size_t(c)];
    return QSize(1920, 1080);
}

// Moves every packet the encoder has ready into `track`.
bool drain(AVCodecContext* ctx, AVPacket* pkt, MediaTrack& track) {
    int ret;
    // Receives until the encoder stops giving packets. Each packet's bytes are copied into the
    // track so the one reusable AVPacket can be unreferenced and filled again.
    while ((ret = avcodec_receive_packet(ctx, pkt)) >= 0) {
        MediaPacket p;
        p.data = QByteArray(reinterpret_cast<const char*>(pkt->data), pkt->size);
        p.pts = pkt->pts;
        p.duration = pkt->duration;
        p.key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        track.packets.push_back(std::move(p));
        av_packet_unref(pkt);
    }
    // EAGAIN (the encoder wants more input) and EOF (the encoder is flushed) are the normal ways
    // to stop. Any other negative code from avcodec_receive_packet is reported as a failure.
    return ret == AVERROR(EAGAIN) || ret == AVERROR_EOF;
}

// Only meaningful after avcodec_open2 with AV_CODEC_FLAG_GLOBAL_HEADER set, when the encoder has
// put its stream headers in the context instead of in the packets.
QByteArray extradataOf(const AVCodecContext* ctx) {
    return QByteArray(reinterpret_cast<const char*>(ctx->extradata), ctx->extradata_size);
}

// Encodes `frames` pictures of one channel into an HEVC track. A positive `bitrate` draws the road
// scene and passes that rate to the rate-control parameters; zero or less draws the test pattern.
// On any failure it returns std::nullopt and sets `error`.
std::optional<MediaTrack> encodeVideo(int channel, QSize size, int frames, int64_t startUs,
                                      int64_t bitrate, QString& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx265");
    if (!codec) {
        error = "the H.265 encoder libx265 is not available";
        return std::nullopt;
    }
    ffmpeg::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    ffmpeg::FramePtr frame(av_frame_alloc());
    ffmpeg::PacketPtr pkt(av_packet_alloc());
    if (!ctx || !frame || !pkt) {
        error = "out of memory";
        return std::nullopt;
    }
    ctx->width = size.width();
    ctx->height = size.height();
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    // The time base is one frame, so frame k has pts k and every packet lasts one tick.
    ctx->time_base = AVRational{1, kRecordingFrameRate};
    ctx->framerate = AVRational{kRecordingFrameRate, 1};
    // Parameter sets go to the container (MP4 configuration, MF2 track descriptor).
    ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    // SAO stays on: with it off, libx265 never frees its per-row filter buffers. The colour
    // description is the recorder's own (its parameter sets say limited-range BT.709).
    const QByteArray params =
        "log-level=error:keyint=30:min-keyint=30:scenecut=0:bframes=0:open-gop=0:info=0:sao=1:"
        "range=limited:colorprim=bt709:transfer=bt709:colormatrix=bt709:" +
        rateControlParams(bitrate, "crf=30");
    // With keyint and min-keyint both at 30, scenecut off and 30 frames per second, there is
    // exactly one keyframe per second. With no B-frames, packets come out in presentation order.
    av_opt_set(ctx->priv_data, "x265-params", params.constData(), 0);
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) {
        error = QString("libx265 refused a %1x%2 picture").arg(size.width()).arg(size.height());
        return std::nullopt;
    }
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width();
    frame->height = size.height();
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        error = "out of memory";
        return std::nullopt;
    }
    MediaTrack track;
    track.codec = AV_CODEC_ID_HEVC;
    track.timeBase = ctx->time_base;
    track.width = size.width();
    track.height = size.height();
    for (int k = 0; k < frames; ++k) {
        // The encoder may still hold a reference to the previous picture's buffer, so a new buffer
        // is made before drawing into it.
        if (av_frame_make_writable(frame.get()) < 0) {
            error = "out of memory";
            return std::nullopt;
        }
        // Multiplying before dividing avoids accumulating rounding error. For example, k = 1 gives
        // startUs + 33333 and k = 3 gives startUs + 100000.
        const int64_t t = startUs + int64_t(k) * 1000000 / kRecordingFrameRate;
        if (bitrate > 0)
            drawRoadScene(frame.get(), channel, k, t);
        else
            drawTestPattern(frame.get(), channel, k, t);
        frame->pts = k;
        if (avcodec_send_frame(ctx.get(), frame.get()) < 0 || !drain(ctx.get(), pkt.get(), track)) {
            error = "libx265 failed on a picture";
            return std::nullopt;
        }
    }
    // A null frame starts the flush; drain then collects the delayed packets until EOF.
    if (avcodec_send_frame(ctx.get(), nullptr) < 0 || !drain(ctx.get(), pkt.get(), track)) {
        error = "libx265 failed at the end of the stream";
        return std::nullopt;
    }
    // Every packet is set to one frame tick, whatever duration the encoder reported.
    for (MediaPacket& p : track.packets)
        p.duration = 1;
    track.extradata = extradataOf(ctx.get());
    return track;
}

// Encodes `seconds` of the beep as mono AAC at kRecordingAudioRate and 32 kbit/s. The samples are
// counted from the epoch, so the pitch follows wall-clock seconds of the recording start.
std::optional<MediaTrack> encodeAudio(int seconds, int64_t startUs, QString& error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    // A missing AAC encoder leaves `ctx` null and is reported by the same check as an allocation
    // failure.
    ffmpeg::CodecContextPtr ctx(codec ? avcodec_alloc_context3(codec) : nullptr);
    ffmpeg::FramePtr frame(av_frame_alloc());
    ffmpeg::PacketPtr pkt(av_packet_alloc());
    if (!ctx || !frame || !pkt) {
        error = "the AAC encoder is not available";
        return std::nullopt;
    }
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    ctx->sample_rate = kRecordingAudioRate;
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->bit_rate = 32000;
    ctx->time_base = AVRational{1, kRecordingAudioRate};
    ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) {
        error = "the AAC encoder refused 16000 Hz mono";
        return std::nullopt;
    }
    MediaTrack track;
    track.codec = AV_CODEC_ID_AAC;
    track.timeBase = ctx->time_base;
    track.sampleRate = kRecordingAudioRate;
    track.channels = 1;
    // For example, 10 seconds gives 160000 samples. With 1024-sample encoder frames, that is 156
    // full frames followed by a final frame of 256 samples.
    const int64_t total = int64_t(seconds) * kRecordingAudioRate;
    // Splitting into whole seconds and remainder avoids computing startUs * 16000, which overflows
    // int64 for present-day times. For example, startUs = 1500000 gives 16000 + 8000 = 24000.
    const int64_t first =
        startUs / 1000000 * kRecordingAudioRate + startUs % 1000000 * kRecordingAudioRate / 1000000;
    // frame_size is set by avcodec_open2; the last frame is cut to the samples left.
    for (int64_t at = 0; at < total; at += ctx->frame_size) {
        frame->nb_samples = int(std::min<int64_t>(ctx->frame_size, total - at));
        frame->format = ctx->sample_fmt;
        // av_frame_unref at the end of each pass clears the format, layout and buffer, so they are
        // set and allocated again on every frame.
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0) {
            error = "out of memory";
            return std::nullopt;
        }
        auto* samples = reinterpret_cast<float*>(frame->data[0]);
        for (int i = 0; i < frame->nb_samples; ++i)
            samples[i] = beepSample(first + at + i, kRecordingAudioRate);
        // pts counts samples from the recording start, in the 1/kRecordingAudioRate time base.
        frame->pts = at;
        const bool sent = avcodec_send_frame(ctx.get(), frame.get()) >= 0;
        // The frame is released whether or not sending succeeded, so a fresh buffer is allocated
        // on the next pass.
        av_frame_unref(frame.get());
        if (!sent || !drain(ctx.get(), pkt.get(), track)) {
            error = "the AAC encoder failed";
            return std::nullopt;
        }
    }
    if (avcodec_send_frame(ctx.get(), nullptr) < 0 || !drain(ctx.get(), pkt.get(), track)) {
        error = "the AAC encoder failed at the end of the stream";
        return std::nullopt;
    }
    track.extradata = extradataOf(ctx.get());
    return track;
}

} // namespace

// Builds the header following ADTS bit packing: the profile in the top bits of byte 2, then the
// sampling-frequency index and the channel configuration. The 13-bit frame length, which includes
// the 7 header bytes, is spread over bytes 3 to 5.
QByteArray adtsHeader(int sampleRate, int channels, int payloadSize) {
    static const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                22050, 16000, 12000, 11025, 8000,  7350};
    // A rate missing from the table keeps index 15, the value ADTS reserves for an explicit
    // frequency.
    int index = 15;
    for (int i = 0; i < 13; ++i)
        if (rates[i] == sampleRate)
            index = i;
    // For example, a 200-byte payload gives length 207: byte 3 gets 0 from the length, byte 4 gets
    // 25, and byte 5 gets 0xFF.
    const int length = payloadSize + 7;
    const int profile = 1; // AAC LC (object type 2)
    QByteArray h(7, '\0');
    h[0] = char(0xFF);
    h[1] = char(0xF1); // MPEG-4, layer 0, no CRC
    h[2] = char((profile << 6) | (index << 2) | ((channels >> 2) & 1));
    h[3] = char(((channels & 3) << 6) | ((length >> 11) & 3));
    h[4] = char((length >> 3) & 0xFF);
    h[5] = char(((length & 7) << 5) | 0x1F);
    h[6] = char(0xFC);
    return h;
}

// Appends an H.265 filler-data unit (type 38) of `bytes` bytes to every frame.
void padFrames(MediaTrack& track, uint32_t bytes) {
    QByteArray filler("\x00\x00\x01\x4c\x01", 5);
    // The unit is 5 header bytes, then max(bytes, 7) - 6 bytes of 0xFF, then 1 trailing byte. So
    // `bytes` = 100 adds exactly 100 bytes, and any value below 7 adds 7.
    filler.append(QByteArray(int(std::max<uint32_t>(bytes, 7) - 6), '\xff'));
    filler.append('\x80'); // the unit's trailing bits
    for (MediaPacket& p : track.packets)
        p.data.append(filler);
}

// Encodes each channel's video, then the audio, then one telemetry packet per whole second.
// Everything is timed from the same recording start in microseconds, so the tracks line up. The
// first encoder failure ends the process.
std::optional<RecordingMedia> encodeRecordingMedia(const ForgeRecording& r, QString& error) {
    RecordingMedia media;
    media.startMs = recordingStart(r).toMSecsSinceEpoch();
    const int64_t startUs = media.startMs * 1000;
    const int seconds = int(r.durationSec);
    // At most eight video tracks are produced; a negative channel count gives none.
    const int channels = std::clamp(r.channels, 0, 8);
    for (int c = 0; c < channels; ++c) {
        auto track = encodeVideo(c, pictureOf(r, c), seconds * kRecordingFrameRate, startUs,
                                 r.videoBitrate, error);
        if (!track) {
            // `error` already holds the encoder's message and is rewritten with the channel number
            // in front, for example "channel 2: out of memory".
            error = QString("channel %1: %2").arg(c).arg(error);
            return std::nullopt;
        }
        if (r.videoPadding > 0)
            padFrames(*track, r.videoPadding);
        media.video.push_back(std::move(*track));
    }
    auto audio = encodeAudio(seconds, startUs, error);
    // An audio failure keeps the encoder's message without a prefix.
    if (!audio)
        return std::nullopt;
    media.audio = std::move(*audio);

    // An event recording ("E" class) shows its impact in the middle.
    const int64_t impactMs =
        r.flags.startsWith('E') ? media.startMs + int64_t(seconds) * 1000 / 2 : -1;
    media.data.codec = AV_CODEC_ID_BIN_DATA;
    media.data.timeBase = AVRational{1, 1000};
    // The data track uses a millisecond time base, so packet s has pts s * 1000 and lasts 1000. An
    // impact time of -1 means a recording with no impact.
    for (int s = 0; s < seconds; ++s) {
        MediaPacket p;
        p.data = telemetryPacket(media.startMs, s, impactMs);
        p.pts = int64_t(s) * 1000;
        p.duration = 1000;
        p.key = true;
        media.data.packets.push_back(std::move(p));
    }
    return media;
}

} // namespace korvex::forge
