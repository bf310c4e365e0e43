// The captions of one exported channel: one per second of video, carrying the recording's own
// date and time, the speed and the position, in the SAMI body form the caption file needs.
#pragma once

#include <QDateTime>
#include <QStringList>

#include <cstdint>

namespace korvex {

struct SubtitleOptions {
    bool dateTime = false;
    bool speed = false;
    bool location = false;

    bool any() const { return dateTime || speed || location; }
};

// What the channel knows of the vehicle when a caption is made.
struct CaptionTelemetry {
    float latitude = 0;  // degrees, south negative
    float longitude = 0; // degrees, west negative
    int32_t speedKmh = 0;
};

class SamiCaptions {
public:
    void reset(const SubtitleOptions& options);

    // Called for every video frame the channel wrote, with the frame's time in seconds since
    // 1970. Adds a caption pair when the frame starts a new second and some option is set.
    void addVideoFrame(int64_t secondsSinceEpoch, const CaptionTelemetry& telemetry);

    int videoFrameCount() const { return frames_; }
    const QStringList& lines() const { return lines_; }
    const SubtitleOptions& options() const { return options_; }

    // The text of one caption (without the SAMI markup).
    static QString captionText(const QDateTime& localTime, const CaptionTelemetry& telemetry,
                               const SubtitleOptions& options);

private:
    SubtitleOptions options_;
    int frames_ = 0;
    QDateTime firstTime_;
    QDateTime lastCaptionTime_;
    QStringList lines_;
};

} // namespace korvex
