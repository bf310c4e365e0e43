// One camera channel of an export: its Matroska output, the clock its records are stamped
// with, the vehicle's latest position and speed, and the captions of its SAMI file. Files are
// written under temporary names and put in place only when the channel finishes whole.
#pragma once

#include "BurnIn.h"
#include "CardTimeZone.h"
#include "OutputClock.h"
#include "OutputFile.h"
#include "Reader.h"
#include "SamiCaptions.h"

#include "velsor_avmuxer_save.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
    QString title;                    // names the card entry and the channel
    int64_t creationTimeUtc = 0;      // seconds since 1970, UTC, of the first picture
};

class ExportChannel {
public:
    explicit ExportChannel(int channel);
    ~ExportChannel();
    ExportChannel(const ExportChannel&) = delete;
    ExportChannel& operator=(const ExportChannel&) = delete;

    int channel() const { return channel_; }

    // Forgets the previous export (removing anything it left unfinished) and prepares for one
    // writing "<channelBase>.mkv" and "<channelBase>.smi".
    void begin(const QString& channelBase, const SubtitleOptions& subtitles, bool saveAudio);

    // Asks for text burned into the pictures (after begin()): finish() then decodes the file,
    // draws the text and encodes it again before it takes its name. `clock` turns record times
    // into UTC for the text.
    void setBurnIn(const BurnInOptions& options, const RecorderClock& clock);
    bool burnsIn() const { return burnIn_.any(); }
    // Called from finish() on the export thread while the pictures are burned in.
    void setBurnInHooks(std::function<void(int done, int expected)> progress,
                        std::function<bool()> stop);

    // Creates the Matroska file under a temporary name; false with error() when that fails.
    bool open(const ChannelFormat& format);
    bool hasOutput() const { return output_ != nullptr; }
    bool saveAudio() const { return saveAudio_; }

    // Writes a video (AVMUXER_BUFFER_VIDEO) or audio (AVMUXER_BUFFER_AUDIO) record at the
    // channel's clock; each track's timestamps strictly increase. A written video frame also
    // makes the captions move on. Returns the muxer's result (negative on failure); after a
    // failed write the output is dropped and error() says why.
    int write(int type, const RecordHeader& header, const uint8_t* data, int size, bool keyFrame);

    // Telemetry records: the GPS fix updates the position and speed of the captions, G-sensor
    // samples are kept. `storedFix`: per-recording media carry a stored 28-byte fix, bank media
    // "$GPRMC" text.
    void takeGps(const uint8_t* payload, size_t size, bool storedFix);
    void takeGSensor(const uint8_t* payload, size_t size);

    enum class Finish {
        Written,        // the video file (and the captions, if asked for) are in place
        CaptionsFailed, // the video file is in place, the captions could not be (error())
        Exists,         // the final name was taken meanwhile; nothing replaced, all removed
        Failed,         // writing failed (error()); everything written was removed
    };
    // Finishes the Matroska file (burning the overlay in when asked) and the captions and puts
    // them in place, replacing existing files only when `replace`.
    Finish finish(bool replace);
    // Drops the output and removes everything written (a stopped export).
    void abandon();

    QString error() const { return error_; }
    QString videoPath() const;
    QString subtitlePath() const;
    bool wroteSubtitles() const { return wroteSubtitles_; }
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
    // Closes the muxer; the libav error of the first failed write or of the trailer, or 0.
    int closeOutput();
    // Replaces the finished temporary file by one with the overlay; false with error().
    bool burnInto();

    const int channel_;
    // Its lock serialises the muxer calls of this channel; its carry buffer holds "$GPRMC" text
    // split across GPS records, apart from the carry of any other parser.
    Reader store_;
    std::unique_ptr<AvmuxerContext, OutputCloser> output_;
    OutputFile videoFile_;
    QString base_;
    bool saveAudio_ = false;
    OutputClock clock_;
    // Last timestamp written to each track, -1 before the first: a muxer track must never get
    // the same time twice (two sounds of one instant, or two recordings joined end to end).
    int64_t lastVideoMs_ = -1;
    int64_t lastAudioMs_ = -1;
    SamiCaptions captions_;
    CaptionTelemetry telemetry_;
    std::vector<TelemetrySample> samples_;
    // Overlay: its options, the clock for its times and the text from each second on.
    BurnInOptions burnIn_;
    std::optional<RecorderClock> burnInClock_;
    std::vector<OverlayStamp> stamps_;
    int64_t lastStampSec_ = -1;
    std::function<void(int, int)> burnInProgress_;
    std::function<bool()> burnInStop_;
    int videoFrames_ = 0;
    int audioFrames_ = 0;
    bool wroteSubtitles_ = false;
    QString error_;
};

} // namespace korvex
