/*
 * Checks describeExport, which turns an ExportReport of per-channel outcomes and unreadable gaps
 * into a headline, a problem flag and one detail line per channel, then per gap. The first test
 * pins the exact wording and order of the detail lines. The second pins the headline and flag for
 * each kind of outcome.
 */
#include "ExportReportText.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace korvex {
namespace {

// Each channel gets a video path named by its channel number and 90 pictures. A subtitle path is
// set only for a Written channel with no reason; a Written channel that has a reason stands for a
// saved video whose captions failed.
ChannelOutcome outcome(int channel, ChannelOutcome::State state, const QString& reason = {}) {
    ChannelOutcome c;
    c.channel = channel;
    c.state = state;
    c.videoPath = QStringLiteral("/media/out/clip-%1.mkv").arg(channel);
    c.reason = reason;
    c.videoFrames = 90;
    if (state == ChannelOutcome::State::Written && reason.isEmpty())
        c.subtitlePath = QStringLiteral("/media/out/clip-%1.smi").arg(channel);
    return c;
}

TEST(ExportReportText, EveryChannelAndGapIsNamedWithWhatHappenedAndWhy) {
    using State = ChannelOutcome::State;
    ExportReport report;
    report.selectedItems = 2;
    report.channels = {outcome(0, State::Written), outcome(1, State::Skipped),
                       outcome(2, State::Failed, "No space left on device"),
                       outcome(5, State::NoKeyFrame)};
    // Gap ends are in milliseconds while describeExport takes its range in seconds, hence the
    // division by 1000.
    const int64_t from = QDateTime(QDate(2026, 12, 12), QTime(15, 30, 0)).toMSecsSinceEpoch();
    // The first gap ends 4000 ms after the start and is shown ending 3 s after it, at the last
    // whole second inside the gap.
    report.gaps = {{from, from + 4000, ExportGap::Cause::NotRecorded, {}},
                   {from + 4000, from + 6000, ExportGap::Cause::Unreadable, "bank 7"}};
    const ExportReportText text = describeExport(report, from / 1000, from / 1000 + 10);
    EXPECT_EQ(text.headline, "Export failed for some channels.");
    EXPECT_TRUE(text.problem);
    const QStringList expected = {
        "Channel 0 (Front): saved clip-0.mkv (90 pictures) and clip-0.smi",
        "Channel 1 (Back): clip-1.mkv already exists and was left as it is (tick \"Overwrite\" "
        "to replace it)",
        "Channel 2 (Left): failed: No space left on device; nothing of it was kept",
        "Channel 5: nothing saved, the range holds no complete picture of it",
        "Missing 2026-12-12 15:30:00 to 2026-12-12 15:30:03: nothing on the card was recorded "
        "then",
        "Missing 2026-12-12 15:30:04 to 2026-12-12 15:30:05: bank 7 cannot be read",
    };
    // Channel 5 has no name in parentheses, while channels 0 to 2 do. A Skipped channel is
    // described as a file left in place.
    EXPECT_EQ(text.details, expected);
}

TEST(ExportReportText, HeadlinesFollowTheOutcome) {
    using State = ChannelOutcome::State;
    struct Case {
        ExportReport report;
        QString headline;
        bool problem;
    };
    ExportReport complete;
    complete.selectedItems = 1;
    complete.channels = {outcome(0, State::Written), outcome(1, State::Written)};
    // A stopped export is built from the complete one, then left with only a Discarded channel.
    ExportReport stopped = complete;
    stopped.stopped = true;
    stopped.channels = {outcome(0, State::Discarded)};
    // With no items and no channels, the headline names the whole 10 s range as unrecorded and
    // counts as a problem.
    ExportReport nothing;
    ExportReport noCaptions;
    noCaptions.selectedItems = 1;
    noCaptions.channels = {outcome(0, State::Written, "Permission denied")};
    ExportReport partial = complete;
    partial.gaps = {{0, 1000, ExportGap::Cause::NoPictures, "bank 1"}};
    const int64_t at = QDateTime(QDate(2026, 12, 12), QTime(15, 30, 0)).toSecsSinceEpoch();
    const Case cases[] = {
        {complete, "Export complete: 2 videos saved.", false},
        {stopped, "Stopped. The unfinished files were removed.", false},
        {nothing, "Nothing is recorded between 2026-12-12 15:30:00 and 2026-12-12 15:30:10.", true},
        // Captions asked for but not written make the export fail, said on the channel's line.
        {noCaptions, "Export failed for some channels.", true},
        {partial, "Export finished, but parts of the range could not be read.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headline.toStdString());
        const ExportReportText text = describeExport(c.report, at, at + 10);
        EXPECT_EQ(text.headline, c.headline);
        EXPECT_EQ(text.problem, c.problem);
    }
    // A range of zero length still yields the channel's detail line, which ends with the captions'
    // failure reason.
    EXPECT_TRUE(describeExport(noCaptions, at, at)
                    .details.first()
                    .endsWith("the captions could not be written: Permission denied"));
}

} // namespace
} // namespace korvex
