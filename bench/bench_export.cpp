// bench_export: how long an export of one minute of two channels takes, against ffmpeg
// remuxing the same elementary streams into Matroska with "-c copy" in the same run.
//
//   bench_export [WORK_FOLDER]
//
// Writes a bank card (1920 x 1088 H.264, PCM) and a per-recording card (1920 x 1080 H.265,
// AAC, two 30-second MP4 recordings) with the forge, then times both. The export runs without
// the pause a dialog takes before closing its files. Prints the times and the ratio
// export / ffmpeg; the goal is 1.5 or less.
//
// Then burns date, speed and position into channel 0 of the per-recording card (1080p) and
// times it against ffmpeg drawing the same three lines with drawtext and encoding with libx264
// at the same preset and quality, sound copied, from the plain export of the same channel.
// Prints both times, the ratio (goal 1.1 or less) and the pictures per second of the burn-in
// (goal 30 or more).
#include "ExportPaths.h"
#include "Forge.h"
#include "MediaOpener.h"
#include "Reader.h"
#include "SaveToFileThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace korvex;

namespace {

constexpr int kSeconds = 60;
constexpr int kChannels = 2;
const QDateTime kStart(QDate(2026, 12, 12), QTime(15, 30, 0), Qt::LocalTime);

bool writeBankCard(const QString& root) {
    forge::BankCardLayout layout;
    layout.channelCount = kChannels;
    layout.bankSize = 96u * 1024 * 1024;
    layout.slotsPerFile = 8;
    layout.payloads = forge::encodedPayloadSource();
    constexpr int kBankSeconds = 10;
    for (int b = 0; b < kSeconds / kBankSeconds; ++b) {
        forge::ForgeBank bank;
        bank.slot = b;
        bank.serial = uint32_t(10 + b);
        bank.startTime = int32_t(kStart.toSecsSinceEpoch() + b * kBankSeconds);
        bank.durationSec = kBankSeconds;
        bank.channels = kChannels;
        bank.framesPerChannel = kBankSeconds * 30;
        for (int c = 0; c < kChannels; ++c)
            bank.resolution[c] = 13; // 1920 x 1088
        layout.banks.push_back(bank);
    }
    return forge::writeBankCard(root, layout) == 0;
}

bool writeRecordingCard(const QString& root) {
    forge::RecordingCardLayout layout;
    constexpr int kRecordingSeconds = 30;
    for (int i = 0; i < kSeconds / kRecordingSeconds; ++i) {
        forge::ForgeRecording r;
        r.sequence = uint32_t(i + 1);
        r.start = kStart.addSecs(i * kRecordingSeconds);
        r.channels = kChannels;
        r.pictures.assign(kChannels, QSize(1920, 1080));
        r.durationSec = kRecordingSeconds;
        r.body = forge::encodedBodyWriter();
        layout.recordings.push_back(r);
    }
    return forge::writeRecordingCard(root, layout) == 0;
}

// Times one whole export of the card's minute: the channels, sound and all captions, with the
// overlay burned in when asked.
double exportSeconds(const QString& card, const QString& out, int* filesWritten,
                     const QList<int>& channels = {0, 1}, const BurnInOptions& burnIn = {},
                     const QString& name = QStringLiteral("export"), int* pictures = nullptr) {
    Reader store;
    const OpenResult opened = openMediaPath(store, card);
    if (!opened.ok) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(card));
        return -1;
    }
    SaveToFileThread thread(store);
    thread.setDateTime(true);
    thread.setSpeed(true);
    thread.setLocation(true);
    thread.setSaveAudio(true);
    thread.setOverwrite(true);
    thread.setSettleDelay(0);
    thread.setBurnIn(burnIn);
    QElapsedTimer timer;
    timer.start();
    const int64_t from = kStart.toSecsSinceEpoch();
    thread.startExport(exportBasePath(out, name), from, from + kSeconds - 1, channels);
    thread.wait();
    const double seconds = timer.nsecsElapsed() / 1e9;
    *filesWritten = 0;
    for (const ChannelOutcome& c : thread.report().channels) {
        *filesWritten += c.state == ChannelOutcome::State::Written ? 1 : 0;
        if (pictures != nullptr)
            *pictures = c.videoFrames;
        if (c.state != ChannelOutcome::State::Written)
            std::fprintf(stderr, "channel %d: %s\n", c.channel, qPrintable(c.reason));
    }
    return seconds;
}

// The channel's video and the card's sound as elementary streams, as the store hands them out.
bool extractBankStreams(const QString& card, const QString& out) {
    Reader store;
    if (!openMediaPath(store, card).ok)
        return false;
    const int64_t from = kStart.toSecsSinceEpoch();
    store.selectRange(kBankMedia, from, from + kSeconds - 1);
    std::vector<QFile*> video;
    for (int c = 0; c < kChannels; ++c) {
        video.push_back(new QFile(QString("%1/ch%2.h264").arg(out).arg(c)));
        video.back()->open(QIODevice::WriteOnly);
    }
    QFile audio(out + "/audio.pcm");
    audio.open(QIODevice::WriteOnly);
    std::vector<uint8_t> frame(SaveToFileThread::kFrameBufferSize);
    for (const BankEntry& bank : store.bankSelection()) {
        store.loadBankForExport(bank, true);
        RecordHeader h{};
        for (uint32_t n; (n = store.readNextExportRecord(frame.data(), frame.size(), &h)) > 0;) {
            if (h.type == kRecordVideo && h.channel < kChannels)
                video[h.channel]->write(reinterpret_cast<const char*>(frame.data()), n);
            else if (h.type == kRecordAudio)
                audio.write(reinterpret_cast<const char*>(frame.data()), n);
        }
    }
    for (QFile* f : video)
        delete f;
    return true;
}

bool runFfmpeg(const QStringList& args) {
    QProcess p;
    p.start("ffmpeg", QStringList{"-v", "error", "-y"} + args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAllStandardError().constData());
        return false;
    }
    return true;
}

double ffmpegBankSeconds(const QString& streams, const QString& out) {
    QElapsedTimer timer;
    timer.start();
    for (int c = 0; c < kChannels; ++c) {
        if (!runFfmpeg({"-f",
                        "h264",
                        "-framerate",
                        "30",
                        "-i",
                        QString("%1/ch%2.h264").arg(streams).arg(c),
                        "-f",
                        "s16le",
                        "-ar",
                        "8192",
                        "-ac",
                        "1",
                        "-i",
                        streams + "/audio.pcm",
                        "-map",
                        "0:v",
                        "-map",
                        "1:a",
                        "-c",
                        "copy",
                        QString("%1/ffmpeg-%2.mkv").arg(out).arg(c)}))
            return -1;
    }
    return timer.nsecsElapsed() / 1e9;
}

double ffmpegRecordingSeconds(const QString& card, const QString& out) {
    const QFileInfoList files =
        QDir(card + "/record").entryInfoList({"*.mp4"}, QDir::Files, QDir::Name);
    QElapsedTimer timer;
    timer.start();
    for (int c = 0; c < kChannels; ++c)
        for (int i = 0; i < files.size(); ++i)
            if (!runFfmpeg({"-i", files[i].absoluteFilePath(), "-map", QString("0:v:%1").arg(c),
                            "-map", "0:a:0", "-c", "copy",
                            QString("%1/ffmpeg-%2-%3.mkv").arg(out).arg(c).arg(i)}))
                return -1;
    return timer.nsecsElapsed() / 1e9;
}

// ffmpeg drawing three lines of the same length as the export's overlay and encoding the same
// way, from the plain export of channel 0.
double ffmpegBurnInSeconds(const QString& plain, const QString& out, const BurnInOptions& o) {
    const QString textFile = out + "/overlay.txt";
    QFile text(textFile);
    if (!text.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    text.write("2026-12-12 15:30:00 UTC+09:00\n52 km/h\nN 37.55120 E 126.97840");
    text.close();
    const int size = 1080 / 24;
    const QString filter = QStringLiteral("drawtext=font=DejaVu Sans Mono:textfile=%1:"
                                          "fontcolor=white:fontsize=%2:box=1:boxcolor=black@0.6:"
                                          "boxborderw=%3:line_spacing=%3:x=%4:y=h-th-%4")
                               .arg(textFile)
                               .arg(size)
                               .arg(size / 4)
                               .arg(size / 2);
    QElapsedTimer timer;
    timer.start();
    if (!runFfmpeg({"-i", plain, "-vf", filter, "-c:v", "libx264", "-preset", o.preset, "-crf",
                    QString::number(o.quality), "-c:a", "copy", out + "/ffmpeg-burned.mkv"}))
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

void printRow(const char* name, double exportTime, double ffmpegTime) {
    std::printf("%-38s export %7.3f s   ffmpeg -c copy %7.3f s   ratio %5.2f\n", name, exportTime,
                ffmpegTime, exportTime / ffmpegTime);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    QTemporaryDir tmp;
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    const QString bankCard = work + "/bank", recordingCard = work + "/recording";
    const QString out = work + "/out", streams = work + "/streams";
    QDir().mkpath(out);
    QDir().mkpath(streams);

    std::fprintf(stderr, "forging %d s of %d channels (encoding takes a while)...\n", kSeconds,
                 kChannels);
    if (!QFile::exists(bankCard + "/index.dav") && !writeBankCard(bankCard))
        return 1;
    if (!QDir(recordingCard + "/record").exists() && !writeRecordingCard(recordingCard))
        return 1;
    if (!extractBankStreams(bankCard, streams))
        return 1;

    int written = 0;
    const double bankExport = exportSeconds(bankCard, out, &written);
    const double bankFfmpeg = ffmpegBankSeconds(streams, out);
    if (bankExport < 0 || bankFfmpeg < 0 || written != kChannels)
        return 1;
    const double recordingExport = exportSeconds(recordingCard, out, &written);
    const double recordingFfmpeg = ffmpegRecordingSeconds(recordingCard, out);
    if (recordingExport < 0 || recordingFfmpeg < 0 || written != kChannels)
        return 1;

    BurnInOptions burnIn;
    burnIn.dateTime = burnIn.speed = burnIn.location = true;
    int pictures = 0;
    const double burnExport =
        exportSeconds(recordingCard, out, &written, {0}, burnIn, "burned", &pictures);
    if (burnExport < 0 || written != 1)
        return 1;
    const double burnFfmpeg = ffmpegBurnInSeconds(out + "/export-0.mkv", out, burnIn);
    if (burnFfmpeg < 0)
        return 1;

    printRow("bank media, 2 x 1920x1088 H.264, 60 s", bankExport, bankFfmpeg);
    printRow("per-recording media, 2 x 1080p H.265, 60 s", recordingExport, recordingFfmpeg);
    std::printf("goal: ratio 1.5 or less\n");
    std::printf("%-38s export %7.3f s   ffmpeg drawtext+libx264 %7.3f s   ratio %5.2f   "
                "%.1f pictures/s\n",
                "burn-in, 1080p H.265 -> H.264, 60 s", burnExport, burnFfmpeg,
                burnExport / burnFfmpeg, pictures / burnExport);
    std::printf("goal: ratio 1.1 or less, 30 pictures/s or more (preset %s, quality %d)\n",
                qPrintable(burnIn.preset), burnIn.quality);
    return 0;
}
