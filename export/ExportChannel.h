// One camera channel of an export: its Matroska output, the clock its records are stamped
// with, the vehicle's latest position and speed, and the captions of its SAMI file.
#pragma once

#include "OutputClock.h"
#include "Reader.h"
#include "SamiCaptions.h"

#include "velsor_avmuxer_save.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace korvex {

// The track parameters of an output, fixed when the channel's first key frame arrives.
struct ChannelFormat {
    int codecFlag = 0; // 0 = H.264, else H.265
    int width = 0;
    int height = 0;
    int frameRate = 30;
    std::vector<uint8_t> videoConfig; // Annex-B parameter sets
    bool aac = false;                 // else 16-bit PCM
    int audioChannels = 1;
    int sampleRate = 8192;
    std::vector<uint8_t> audioConfig; // AAC AudioSpecificConfig
};

class ExportChannel {
public:
    explicit ExportChannel(int channel);
    ~ExportChannel();
    ExportChannel(const ExportChannel&) = delete;
    ExportChannel& operator=(const ExportChannel&) = delete;

    int channel() const { return channel_; }

    // Forgets the previous export and prepares for one writing under `channelBase`
    // ("<base>-<channel>"; the muxer adds ".mkv", the captions go to ".smi").
    void begin(const QString& channelBase, const SubtitleOptions& subtitles, bool saveAudio);

    // Creates the Matroska file; false (with the file absent) when the muxer refuses.
    bool open(const ChannelFormat& format);
    bool hasOutput() const { return output_ != nullptr; }
    bool saveAudio() const { return saveAudio_; }

    // Writes a video (AVMUXER_BUFFER_VIDEO) or audio (AVMUXER_BUFFER_AUDIO) record at the
    // channel's clock; a written video frame also makes the captions move on. Returns the
    // muxer's result (negative on failure).
    int write(int type, const RecordHeader& header, const uint8_t* data, int size, bool keyFrame);

    // Telemetry records: the GPS fix updates the position and speed of the captions, G-sensor
    // samples are kept. `storedFix`: per-recording media carry a stored 28-byte fix, bank media
    // "$GPRMC" text.
    void takeGps(const uint8_t* payload, size_t size, bool storedFix);
    void takeGSensor(const uint8_t* payload, size_t size);

    // Finishes and closes the Matroska file.
    void close();
    // Writes the captions when a subtitle option is set; false when the file could not be
    // written (or there is nothing to write).
    bool writeSubtitles();

    QString videoPath() const;
    QString subtitlePath() const;
    int videoFramesWritten() const { return videoFrames_; }
    int audioFramesWritten() const { return audioFrames_; }
    const CaptionTelemetry& telemetry() const { return telemetry_; }
    const std::vector<TelemetrySample>& gsensorSamples() const { return samples_; }
    const SamiCaptions& captions() const { return captions_; }

private:
    // Finishes the file as it is closed. Called with the channel's lock held.
    struct OutputCloser {
        void operator()(AvmuxerContext* context) const { Avmuxer_Close(nullptr, context); }
    };

    const int channel_;
    // Its lock serialises the muxer calls of this channel; its carry buffer holds "$GPRMC" text
    // split across GPS records, apart from the carry of any other parser.
    Reader store_;
    std::unique_ptr<AvmuxerContext, OutputCloser> output_;
    QString base_;
    bool saveAudio_ = false;
    OutputClock clock_;
    SamiCaptions captions_;
    CaptionTelemetry telemetry_;
    std::vector<TelemetrySample> samples_;
    int videoFrames_ = 0;
    int audioFrames_ = 0;
};

} // namespace korvex
