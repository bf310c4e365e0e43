/*
 * Turns an export report into the words the export dialog shows. describeExport picks a headline
 * from the report's overall outcome and the number of written channels. It then appends one detail
 * line per channel outcome, followed by one per gap, each in the report's own order. Anonymous
 * helpers format each kind of line, and times are printed in local time to the second.
 */
#include "ExportReportText.h"

#include "ChannelTitle.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace korvex {

namespace {

QString stampMs(int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

// A written channel names its video and picture count, then either its captions file or, when
// there is none but a reason is set, why the captions failed; with neither, the line ends after
// the count.
QString channelLine(const ChannelOutcome& c) {
    const QString title = channelTitle(c.channel);
    switch (c.state) {
    case ChannelOutcome::State::Written: {
        QString line = QStringLiteral("%1: saved %2 (%3 pictures%4)")
                           .arg(title, fileName(c.videoPath))
                           .arg(c.videoFrames)
                           .arg(c.burnedIn ? QStringLiteral(", overlay burned in") : QString());
        if (!c.subtitlePath.isEmpty())
            line += QStringLiteral(" and %1").arg(fileName(c.subtitlePath));
        else if (!c.reason.isEmpty())
            line += QStringLiteral("; the captions could not be written: %1").arg(c.reason);
        return line;
    }
    case ChannelOutcome::State::Skipped:
        return QStringLiteral("%1: %2 already exists and was left as it is (tick \"Overwrite\" "
                              "to replace it)")
            .arg(title, fileName(c.videoPath));
    // Both failure states share one line; an empty reason falls back to naming the video that
    // could not be written.
    case ChannelOutcome::State::OpenFailed:
    case ChannelOutcome::State::Failed:
        return QStringLiteral("%1: failed: %2; nothing of it was kept")
            .arg(title, c.reason.isEmpty()
                            ? QStringLiteral("%1 could not be written").arg(fileName(c.videoPath))
                            : c.reason);
    case ChannelOutcome::State::NoKeyFrame:
        return QStringLiteral("%1: nothing saved, the range holds no complete picture of it")
            .arg(title);
    case ChannelOutcome::State::Discarded:
        return QStringLiteral("%1: stopped; the unfinished file was removed").arg(title);
    }
    // Reached only for a state value that no case names.
    return title;
}

QString gapLine(const ExportGap& gap) {
    // The end is shown as toMs - 1 and held at fromMs or later; e.g. 10000 to 13000 ms prints the
    // seconds of 10000 and 12999, so a three-second gap reads as seconds 10 to 12, and an empty
    // gap never shows an end before its start.
    const QString span = QStringLiteral("%1 to %2")
                             .arg(stampMs(gap.fromMs), stampMs(std::max(gap.fromMs, gap.toMs - 1)));
    switch (gap.cause) {
    case ExportGap::Cause::Unreadable:
        return QStringLiteral("Missing %1: %2 cannot be read").arg(span, gap.item);
    case ExportGap::Cause::NoPictures:
        return QStringLiteral("Missing %1: %2 holds no readable pictures there (damaged or cut "
                              "short)")
            .arg(span, gap.item);
    case ExportGap::Cause::NotRecorded:
        return QStringLiteral("Missing %1: nothing on the card was recorded then").arg(span);
    }
    return span;
}

} // namespace

// The outcome chooses the headline and whether it counts as a problem; Stopped and Complete are
// the only outcomes that leave problem false.
ExportReportText describeExport(const ExportReport& report, int64_t start, int64_t end) {
    ExportReportText text;
    const int written = report.count(ChannelOutcome::State::Written);
    switch (report.outcome()) {
    case ExportReport::Outcome::Stopped:
        text.headline = QStringLiteral("Stopped. The unfinished files were removed.");
        break;
    case ExportReport::Outcome::NothingSelected:
        text.headline = QStringLiteral("Nothing is recorded between %1 and %2.")
                            .arg(stampMs(start * 1000), stampMs(end * 1000));
        text.problem = true;
        break;
    case ExportReport::Outcome::Complete:
        // Singular wording for exactly one video, the count otherwise.
        text.headline = written == 1
                            ? QStringLiteral("Export complete: 1 video saved.")
                            : QStringLiteral("Export complete: %1 videos saved.").arg(written);
        break;
    case ExportReport::Outcome::Partial:
        text.headline =
            QStringLiteral("Export finished, but parts of the range could not be read.");
        text.problem = true;
        break;
    case ExportReport::Outcome::Failed:
        // The written count separates a partly done export from one that saved nothing.
        text.headline = written > 0 ? QStringLiteral("Export failed for some channels.")
                                    : QStringLiteral("Nothing was exported.");
        text.problem = true;
        break;
    }
    // Channel lines come first, with all gap lines after them.
    for (const ChannelOutcome& c : report.channels)
        text.details << channelLine(c);
    for (const ExportGap& gap : report.gaps)
        text.details << gapLine(gap);
    return text;
}

} // namespace korvex
