/*
 * Carries out the export command. It checks the time range, channel list, caption and burn-in
 * options, opens the media, and then runs a SaveToFileThread under a Qt event loop that quits when
 * the thread finishes. A 50 ms timer polls for a deferred stop signal and asks the thread to stop.
 * Afterwards the report is printed, with video and caption paths on stdout and all other lines
 * through printLine or fail. The report's outcome picks the exit code. Stop signals stay deferred
 * from just before the export until the report is printed, so an interrupted export can remove its
 * unfinished files first.
 */
#include "ExportCommand.h"

#include "CardTimeZone.h"
#include "ChannelChoice.h"
#include "CommandLine.h"
#include "ExportPaths.h"
#include "MediaArgument.h"
#include "ProgressBar.h"
#include "Reader.h"
#include "SaveToFileThread.h"
#include "StopSignals.h"
#include "TimeArgument.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace korvex::cli {

namespace {

// Files were written, but parts of the range could not be read: scripts must notice.
constexpr int kExitPartial = 3;

// all stays true only when --channels is absent or "all"; otherwise chosen keeps the numbers as
// given, in order and with any repeats, for exportChannelList to turn into the list used.
struct ChannelRequest {
    bool all = true;
    QList<int> chosen;
};

// Each comma-separated part must be a whole number in [0, kChannelSlots), and one bad part rejects
// the whole text. Empty parts are dropped, so "0,,1" gives 0 and 1, while "," alone leaves nothing
// and is refused.
std::optional<ChannelRequest> parseChannels(const std::optional<QString>& text) {
    ChannelRequest request;
    if (!text || *text == QLatin1String("all"))
        return request;
    request.all = false;
    for (const QString& part : text->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int channel = part.trimmed().toInt(&ok);
        if (!ok || channel < 0 || channel >= SaveToFileThread::kChannelSlots)
            return std::nullopt;
        request.chosen << channel;
    }
    if (request.chosen.isEmpty())
        return std::nullopt;
    return request;
}

// Without text all three captions stay off. Each listed word switches one on, a repeated word
// changes nothing, and any other word refuses the whole list.
std::optional<SubtitleOptions> parseSubtitles(const std::optional<QString>& text) {
    SubtitleOptions options;
    if (!text)
        return options;
    for (const QString& part : text->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString word = part.trimmed();
        if (word == QLatin1String("date"))
            options.dateTime = true;
        else if (word == QLatin1String("speed"))
            options.speed = true;
        else if (word == QLatin1String("location"))
            options.location = true;
        else
            return std::nullopt;
    }
    return options;
}

// --burn-in and the options that shape it; nullopt (with the message printed) when one is wrong.
std::optional<BurnInOptions> parseBurnIn(const Arguments& a, const Reader& reader,
                                         QString* zoneText) {
    BurnInOptions options;
    const std::optional<SubtitleOptions> fields = parseSubtitles(a.value("--burn-in"));
    if (!fields) {
        fail(QStringLiteral("--burn-in takes date, speed and location, comma-separated"), 2);
        return std::nullopt;
    }
    options.dateTime = fields->dateTime;
    options.speed = fields->speed;
    options.location = fields->location;
    // Without --quality the value already set in BurnInOptions stays in force.
    if (const std::optional<QString> q = a.value("--quality")) {
        bool ok = false;
        options.quality = q->toInt(&ok);
        if (!ok || options.quality < 0 || options.quality > 51) {
            fail(QStringLiteral("--quality is 0 (lossless) to 51 (smallest); 18 to 23 look like "
                                "the source"),
                 2);
            return std::nullopt;
        }
    }
    if (const std::optional<QString> unit = a.value("--speed-unit")) {
        if (*unit != QLatin1String("kmh") && *unit != QLatin1String("mph")) {
            fail(QStringLiteral("--speed-unit is kmh or mph"), 2);
            return std::nullopt;
        }
        options.unit = *unit == QLatin1String("mph") ? SpeedUnit::Mph : SpeedUnit::Kmh;
    }
    const std::optional<QString> zone = a.value("--zone");
    // With no --zone, or with "card", the zone comes from the card and zoneText gets the card's
    // own description for the banner line.
    if (!zone || *zone == QLatin1String("card")) {
        const CardTimeZone card = cardTimeZone(reader);
        options.zone = card.zone;
        *zoneText = card.description();
    } else {
        const QTimeZone chosen(zone->toUtf8());
        if (!chosen.isValid()) {
            fail(QStringLiteral("--zone %1 is not a time zone (\"card\", or a name such as "
                                "Europe/Berlin or UTC)")
                     .arg(*zone),
                 2);
            return std::nullopt;
        }
        options.zone = chosen;
        *zoneText = QString::fromUtf8(chosen.id());
    }
    // The shaping options are refused unless some burn-in field was chosen. This includes "--zone
    // card", because zone is set whenever the option appears.
    if ((a.value("--quality") || a.value("--speed-unit") || zone) && !options.any()) {
        fail(QStringLiteral("--quality, --speed-unit and --zone go with --burn-in"), 2);
        return std::nullopt;
    }
    return options;
}

// Seconds since 1970 shown in local time, which is the form --from and --to accept.
QString stamp(int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Milliseconds are truncated to whole seconds by the format, so 12:00:04.999 prints as 12:00:04.
QString stampMs(int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Written gives an empty string; runExport calls this only for the other states.
QString whyNotWritten(const ChannelOutcome& c) {
    switch (c.state) {
    case ChannelOutcome::State::Skipped:
        return QStringLiteral("%1 exists (use --overwrite)").arg(c.videoPath);
    case ChannelOutcome::State::OpenFailed:
    case ChannelOutcome::State::Failed:
        return c.reason.isEmpty() ? QStringLiteral("cannot write %1").arg(c.videoPath)
                                  : c.reason + QStringLiteral("; nothing of it was kept");
    case ChannelOutcome::State::NoKeyFrame:
        return QStringLiteral("no key frame of the channel in the range");
    case ChannelOutcome::State::Discarded:
        return QStringLiteral("stopped; partial file removed");
    case ChannelOutcome::State::Written:
        break;
    }
    return {};
}

// For example, a gap from 12:00:00.000 to 12:00:05.000 prints as 12:00:00 to 12:00:04. The max
// keeps a gap with toMs equal to fromMs from printing an end before its start.
QString gapText(const ExportGap& gap) {
    // Whole seconds, both ends included, as --from and --to are given.
    const QString span = QStringLiteral("%1 to %2")
                             .arg(stampMs(gap.fromMs), stampMs(std::max(gap.fromMs, gap.toMs - 1)));
    switch (gap.cause) {
    case ExportGap::Cause::Unreadable:
        return QStringLiteral("gap from %1: %2 cannot be read").arg(span, gap.item);
    case ExportGap::Cause::NoPictures:
        return QStringLiteral("gap from %1: %2 holds no readable pictures there (damaged or cut "
                              "short)")
            .arg(span, gap.item);
    case ExportGap::Cause::NotRecorded:
        return QStringLiteral("gap from %1: no recording on the card covers it").arg(span);
    }
    return {};
}

// Notices go to stderr with the tool's prefix, in the local 8-bit encoding.
void printLine(const QString& text) {
    std::fprintf(stderr, "korvex-tool: %s\n", text.toLocal8Bit().constData());
}

} // namespace

// Usage mistakes exit with 2 before the media is touched. After that, failures come from opening
// the media, from the channel list, from burn-in options, and finally from the report.
int runExport(const QStringList& args) {
    const Arguments a(args,
                      {"--from", "--to", "--out", "--channels", "--subtitles", "--password",
                       "--burn-in", "--quality", "--speed-unit", "--zone"},
                      {"--audio", "--overwrite"});
    if (!a.ok())
        return fail(a.error(), 2);
    if (a.positional().size() != 1)
        return fail(QStringLiteral("export takes one PATH"), 2);
    if (!a.value("--from") || !a.value("--to") || !a.value("--out"))
        return fail(QStringLiteral("export needs --from, --to and --out"), 2);
    const std::optional<int64_t> from = parseTimeArgument(*a.value("--from"));
    const std::optional<int64_t> to = parseTimeArgument(*a.value("--to"));
    if (!from || !to)
        return fail(
            QStringLiteral("a time is \"yyyy-MM-dd HH:mm:ss\" (local) or seconds since 1970"), 2);
    // Equal times are allowed: a range of one second.
    if (*to < *from)
        return fail(QStringLiteral("--to lies before --from"), 2);
    const std::optional<ChannelRequest> channelRequest = parseChannels(a.value("--channels"));
    if (!channelRequest)
        return fail(QStringLiteral("--channels is \"all\" or channel numbers 0 to 8 such as 0,1"),
                    2);
    const std::optional<SubtitleOptions> subtitles = parseSubtitles(a.value("--subtitles"));
    if (!subtitles)
        return fail(QStringLiteral("--subtitles takes date, speed and location, comma-separated"),
                    2);
    const QFileInfo out(*a.value("--out"));
    if (out.fileName().isEmpty())
        return fail(QStringLiteral("--out needs a file name after the folder"), 2);
    if (!out.absoluteDir().exists())
        return fail(QStringLiteral("folder %1 does not exist").arg(out.absolutePath()));
    // The base path is built from the absolute folder and the file name, so a relative --out
    // resolves against the current directory.
    const QString basePath = exportBasePath(out.absolutePath(), out.fileName());

    Reader reader;
    if (!openMediaArgument(reader, a.positional().first(), a.value("--password")))
        return 1;
    const int channelCount = reader.channelCount();
    const QList<int> channels =
        exportChannelList(channelRequest->all, channelRequest->chosen, channelCount);
    // A chosen channel the media lacks only gets a warning; the export fails only when no channel
    // remains in channels.
    for (int c : channelRequest->chosen) {
        if (c >= channelCount)
            std::fprintf(stderr, "korvex-tool: the media has no channel %d; ignored\n", c);
    }
    if (channels.isEmpty())
        return fail(QStringLiteral("none of the channels exists on this media (it has %1)")
                        .arg(channelCount));
    QString zoneText;
    const std::optional<BurnInOptions> burnIn = parseBurnIn(a, reader, &zoneText);
    // parseBurnIn has already printed its reason, so only the exit code is left to give.
    if (!burnIn)
        return 2;
    if (burnIn->any())
        printLine(QStringLiteral("burning in: times in %1, speed in %2, H.264 quality %3")
                      .arg(zoneText, burnIn->unit == SpeedUnit::Mph ? QStringLiteral("mph")
                                                                    : QStringLiteral("km/h"))
                      .arg(burnIn->quality));

    SaveToFileThread thread(reader);
    thread.setDateTime(subtitles->dateTime);
    thread.setSpeed(subtitles->speed);
    thread.setLocation(subtitles->location);
    thread.setSaveAudio(a.has("--audio"));
    thread.setOverwrite(a.has("--overwrite"));
    thread.setBurnIn(*burnIn);
    // Nothing to show a final progress value to: close the files straight away.
    thread.setSettleDelay(0);
    ProgressBar bar;
    QObject::connect(&thread, &SaveToFileThread::updateProgress, &thread,
                     [&bar](int percent) { bar.show(percent); });
    // Quitting the loop on finished is what lets exec below return once the export ends.
    QObject::connect(&thread, &QThread::finished, QCoreApplication::instance(),
                     &QCoreApplication::quit);
    // A stop signal now only stops the export, which removes what it had not finished; the
    // tool dies of the signal afterwards.
    deferStopSignals(true);
    // The timer runs in the main loop and only reads the pending signal, so the stop request is
    // made there and not in a signal handler.
    QTimer signalWatch;
    QObject::connect(&signalWatch, &QTimer::timeout, &thread, [&thread] {
        if (pendingStopSignal() != 0)
            thread.requestStop();
    });
    signalWatch.start(50);
    thread.startExport(basePath, *from, *to, channels);
    QCoreApplication::exec();
    // exec returns once finished has been delivered; waiting as well makes sure the worker has
    // fully returned before its report is read.
    thread.wait();
    signalWatch.stop();
    bar.finish();

    const ExportReport report = thread.report();
    // Death by signal here happens only when the signal actually cut the export short. A signal
    // that came after the export completed waits until the results have been printed.
    if (const int signal = pendingStopSignal(); signal != 0 && report.stopped) {
        printLine(QStringLiteral("stopped by %1; the unfinished files were removed")
                      .arg(QString::fromLocal8Bit(strsignal(signal))));
        dieOfStopSignal(signal);
    }
    // Signals are restored before this early return, just as on the normal path below.
    if (report.outcome() == ExportReport::Outcome::NothingSelected) {
        deferStopSignals(false);
        return fail(
            QStringLiteral("nothing recorded between %1 and %2").arg(stamp(*from), stamp(*to)));
    }
    QTextStream stdOut(stdout);
    for (const ChannelOutcome& c : report.channels) {
        if (c.state != ChannelOutcome::State::Written) {
            printLine(
                QStringLiteral("channel %1 not exported: %2").arg(c.channel).arg(whyNotWritten(c)));
            continue;
        }
        stdOut << c.videoPath << "\n";
        // A written channel either lists its caption file or explains why captions are missing; a
        // channel with no caption reason and no path prints nothing more.
        if (!c.subtitlePath.isEmpty())
            stdOut << c.subtitlePath << "\n";
        else if (!c.reason.isEmpty())
            printLine(QStringLiteral("captions of channel %1 not written: %2")
                          .arg(c.channel)
                          .arg(c.reason));
    }
    stdOut.flush();
    for (const ExportGap& gap : report.gaps)
        printLine(gapText(gap));
    if (const int signal = pendingStopSignal())
        dieOfStopSignal(signal); // the files were complete before the signal came
    deferStopSignals(false);
    // Complete exits 0, Partial exits kExitPartial, and Failed exits through fail's own code.
    switch (report.outcome()) {
    case ExportReport::Outcome::Complete:
        return 0;
    case ExportReport::Outcome::Partial:
        // For example, two gaps give "2 stretches" and one gap gives "one stretch".
        return fail(QStringLiteral("partial export: %1 of the range could not be read")
                        .arg(report.gaps.size() == 1
                                 ? QStringLiteral("one stretch")
                                 : QStringLiteral("%1 stretches").arg(report.gaps.size())),
                    kExitPartial);
    case ExportReport::Outcome::Failed:
        return fail(report.anyWritten() ? QStringLiteral("export failed for some channels")
                                        : QStringLiteral("nothing was exported"));
    case ExportReport::Outcome::NothingSelected:
    case ExportReport::Outcome::Stopped:
        break;
    }
    // NothingSelected has returned above, so only Stopped reaches this line.
    return fail(QStringLiteral("export stopped"));
}

} // namespace korvex::cli
