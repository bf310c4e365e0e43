// Turns one per-recording media file (MP4 through the media library's demuxer, or MF2) into the
// records bank media carry, so playback and export read both media kinds the same way.
//
// Memory: video and audio payloads stay in the recording file (each record says where, see
// RecordPayloads.h); the recording costs one 45-byte record header per record, the converted
// telemetry payloads (14-byte G-sensor samples, 28-byte GPS fixes) and, while it is being
// converted, 16 bytes per packet and the raw bytes of its data track. A file of any size is
// listed to its end.
#pragma once

#include "RecordFormat.h"
#include "RecordPayloads.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvex {

constexpr int kMaxRecordingChannels = 8;
// Packets stamped later than this after the recording's duration are stray and dropped.
constexpr int64_t kDurationSlackMs = 2000;

struct RecordingSource {
    QString path;
    int64_t startSec = 0;     // recording start, seconds since 1970
    uint32_t durationSec = 0; // from the trailer
    uint16_t owner = 0;       // catalogue index, byte 26 of every record
    // Picture sizes of the trailer, for a track whose own description is damaged.
    std::array<TrailerPicture, kMaxRecordingChannels> trailerPictures{};
};

struct CodecConfig {
    int32_t type = -1; // 0 video, 1 audio (libavutil media types)
    int32_t codec = 0; // media library codec code
    std::vector<uint8_t> extradata;
};

struct ConvertedRecording {
    // Payload bytes of the listed records; below 1: the file could not be read.
    int64_t bytesPlaced = 0;
    std::vector<RecordHeader> records;
    // Payloads of the records placed in memory (telemetry, frames rebuilt while converting).
    std::vector<uint8_t> converted;
    PayloadFile file; // the recording, open for the payloads placed in it
    std::array<PayloadPlace, kMaxRecordingChannels> videoPlace{};
    PayloadPlace audioPlace = PayloadPlace::Memory;
    AdtsFields adts;
    std::vector<TelemetrySample> samples;
    int channelCount = 0; // video streams, at most 8
    std::array<uint32_t, kMaxRecordingChannels> width{};
    std::array<uint32_t, kMaxRecordingChannels> height{};
    // In: the codes before this file; out: updated for the picture sizes the recorder knows.
    std::array<uint8_t, kMaxRecordingChannels> resolution{};
    std::array<CodecConfig, kMaxRecordingChannels> video; // Annex-B parameter sets
    CodecConfig audio;                                    // AudioSpecificConfig
    int audioSampleRate = 0;                              // 0: no audio stream
    int audioChannels = 0;
    int64_t endSec = 0; // time of the last packet
};

// Resolution code of a per-recording picture size; `previous` for sizes without one.
uint8_t recordingResolutionCode(uint32_t width, uint32_t height, uint8_t previous);

ConvertedRecording convertMp4Recording(const RecordingSource& source,
                                       const std::array<uint8_t, kMaxRecordingChannels>& codes);
ConvertedRecording convertMf2Recording(const RecordingSource& source,
                                       const std::array<uint8_t, kMaxRecordingChannels>& codes);

} // namespace korvex
