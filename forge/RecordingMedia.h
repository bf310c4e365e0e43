// Encoded content of one per-recording media file, before it is put into a container.
#pragma once

#include "Forge.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/rational.h>
}

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace korvex::forge {

struct MediaPacket {
    QByteArray data;
    int64_t pts = 0;      // in the track's time base
    int64_t duration = 0; // in the track's time base
    bool key = false;
};

struct MediaTrack {
    AVCodecID codec = AV_CODEC_ID_NONE;
    AVRational timeBase{1, 1000};
    QByteArray extradata; // video: Annex-B parameter sets; audio: AudioSpecificConfig
    int width = 0, height = 0;
    int sampleRate = 0, channels = 0;
    std::vector<MediaPacket> packets;

    int64_t millisecondsOf(int64_t pts) const { return pts * 1000 * timeBase.num / timeBase.den; }
};

struct RecordingMedia {
    std::vector<MediaTrack> video; // one per channel
    MediaTrack audio;              // AAC, raw frames (no ADTS header)
    MediaTrack data;               // telemetry packets, one per second
    int64_t startMs = 0;           // recording start, ms since 1970 UTC
};

constexpr int kRecordingFrameRate = 30;
constexpr int kRecordingAudioRate = 16000;

// Encodes everything of `recording`; std::nullopt with `error` set when an encoder fails.
std::optional<RecordingMedia> encodeRecordingMedia(const ForgeRecording& recording, QString& error);

// The 7-byte ADTS header of one AAC-LC frame of `payloadSize` bytes.
QByteArray adtsHeader(int sampleRate, int channels, int payloadSize);

// Container writers; an empty array with `error` set on failure.
QByteArray mp4Bytes(const RecordingMedia& media, QString& error);
QByteArray mf2Bytes(const RecordingMedia& media);

} // namespace korvex::forge
