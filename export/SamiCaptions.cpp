/*
 * Holds the SAMI body lines of one channel's captions. reset clears the frame count, times and
 * lines before a channel's frames, then addVideoFrame is called once per frame. A caption pair is
 * added only on the first frame of each new second, timed from the channel's first frame.
 */
#include "SamiCaptions.h"

namespace korvex {

void SamiCaptions::reset(const SubtitleOptions& options) {
    options_ = options;
    frames_ = 0;
    firstTime_ = QDateTime();
    lastCaptionTime_ = QDateTime();
    lines_.clear();
}

QString SamiCaptions::captionText(const QDateTime& localTime, const CaptionTelemetry& telemetry,
                                  const SubtitleOptions& options) {
    QString text;
    if (options.dateTime)
        text = localTime.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    if (options.speed)
        text += QLatin1Char(' ') + QString::asprintf("%d KM", telemetry.speedKmh);
    if (options.location)
        text +=
            QLatin1Char(' ') + QString::asprintf("%f %f", static_cast<double>(telemetry.longitude),
                                                 static_cast<double>(telemetry.latitude));
    return text;
}

void SamiCaptions::addVideoFrame(int64_t secondsSinceEpoch, const CaptionTelemetry& telemetry) {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::LocalTime);
    // Every frame is counted, including those in an already-captioned second. The first frame's
    // time is the zero of all sync times.
    if (frames_++ == 0)
        firstTime_ = t;
    if (t == lastCaptionTime_)
        return;
    const QString text = captionText(t, telemetry, options_);
    lastCaptionTime_ = t;
    if (!options_.any())
        return;
    // A first frame at 10:00:00 and this one at 10:00:03 give 3000, so the blank caption starts at
    // 2999.
    const qint64 syncMs = firstTime_.secsTo(t) * 1000;
    // The blank caption a millisecond before ends the previous one.
    lines_ << QString::asprintf("<SYNC Start=%lld><P Class=KRCC>&nbsp;",
                                static_cast<long long>(syncMs - 1));
    lines_ << QString::asprintf("<SYNC Start=%lld><P Class=KRCC>", static_cast<long long>(syncMs)) +
                  text + QStringLiteral("<BR>");
}

} // namespace korvex
