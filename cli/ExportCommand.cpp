#include "ExportCommand.h"

#include "ChannelChoice.h"
#include "CommandLine.h"
#include "ExportPaths.h"
#include "MediaArgument.h"
#include "ProgressBar.h"
#include "Reader.h"
#include "SaveToFileThread.h"
#include "TimeArgument.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace korvex::cli {

namespace {

struct ChannelRequest {
    bool all = true;
    QList<int> chosen;
};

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

QString stamp(int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString whyNotWritten(const ChannelOutcome& c) {
    switch (c.state) {
    case ChannelOutcome::State::Skipped:
        return QStringLiteral("%1 exists (use --overwrite)").arg(c.videoPath);
    case ChannelOutcome::State::OpenFailed:
        return QStringLiteral("cannot create %1").arg(c.videoPath);
    case ChannelOutcome::State::NoKeyFrame:
        return QStringLiteral("no key frame of the channel in the range");
    case ChannelOutcome::State::Discarded:
        return QStringLiteral("stopped; partial file removed");
    case ChannelOutcome::State::Written:
        break;
    }
    return {};
}

} // namespace

int runExport(const QStringList& args) {
    const Arguments a(args, {"--from", "--to", "--out", "--channels", "--subtitles", "--password"},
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
    const QString basePath = exportBasePath(out.absolutePath(), out.fileName());

    Reader reader;
    if (!openMediaArgument(reader, a.positional().first(), a.value("--password")))
        return 1;
    const int channelCount = reader.channelCount();
    const QList<int> channels =
        exportChannelList(channelRequest->all, channelRequest->chosen, channelCount);
    for (int c : channelRequest->chosen) {
        if (c >= channelCount)
            std::fprintf(stderr, "korvex-tool: the media has no channel %d; ignored\n", c);
    }
    if (channels.isEmpty())
        return fail(QStringLiteral("none of the channels exists on this media (it has %1)")
                        .arg(channelCount));

    SaveToFileThread thread(reader);
    thread.setDateTime(subtitles->dateTime);
    thread.setSpeed(subtitles->speed);
    thread.setLocation(subtitles->location);
    thread.setSaveAudio(a.has("--audio"));
    thread.setOverwrite(a.has("--overwrite"));
    // Nothing to show a final progress value to: close the files straight away.
    thread.setSettleDelay(0);
    ProgressBar bar;
    QObject::connect(&thread, &SaveToFileThread::updateProgress, &thread,
                     [&bar](int percent) { bar.show(percent); });
    QObject::connect(&thread, &QThread::finished, QCoreApplication::instance(),
                     &QCoreApplication::quit);
    thread.startExport(basePath, *from, *to, channels);
    QCoreApplication::exec();
    thread.wait();
    bar.finish();

    const ExportReport report = thread.report();
    if (report.selectedItems == 0)
        return fail(
            QStringLiteral("nothing recorded between %1 and %2").arg(stamp(*from), stamp(*to)));
    QTextStream stdOut(stdout);
    for (const ChannelOutcome& c : report.channels) {
        if (c.state != ChannelOutcome::State::Written) {
            std::fprintf(stderr, "korvex-tool: channel %d not exported: %s\n", c.channel,
                         whyNotWritten(c).toLocal8Bit().constData());
            continue;
        }
        stdOut << c.videoPath << "\n";
        if (!c.subtitlePath.isEmpty())
            stdOut << c.subtitlePath << "\n";
        else if (subtitles->any())
            std::fprintf(stderr, "korvex-tool: cannot write captions %s\n",
                         channelSubtitlePath(basePath, c.channel).toLocal8Bit().constData());
    }
    stdOut.flush();
    if (!report.anyWritten())
        return fail(QStringLiteral("nothing was exported"));
    return 0;
}

} // namespace korvex::cli
