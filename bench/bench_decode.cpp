// bench_decode: decoding throughput of the playback engine's decode thread, fed by the real
// read thread, against ffmpeg decoding the same four elementary streams in the same run; and
// the peak resident memory of one minute of four-channel playback.
//
//   bench_decode [WORK_FOLDER] [--playback-seconds N]
//
// Cards already in WORK_FOLDER (from an earlier run) are used again instead of being forged.
// Forges a per-recording card (one MP4 recording, four 1920 x 1080 H.265 channels) and a bank
// card (one bank, four 1920 x 1088 H.264 channels), kSeconds each. For each card:
// - the elementary streams are taken from the store once, untimed;
// - DecodeThread decodes the card while the main thread takes and frees its pictures; the time
//   runs from the start of the threads (the unit already loaded) to the last picture;
// - "ffmpeg -threads 2 -f null -" decodes the four streams in one process;
// - a child process plays the card for N seconds (default 60) with all three threads at speed
//   1.0 and SDL's dummy audio driver, freeing each presented picture, and reports its VmHWM.
// Prints pictures per second of both decoders and the ratio (goal: 0.9 or more).
#include "ChannelTable.h"
#include "DecodeThread.h"
#include "Forge.h"
#include "MediaOpener.h"
#include "ReadThread.h"
#include "Reader.h"
#include "RenderThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

using namespace korvex;

namespace {

constexpr int kSeconds = 10;
constexpr int kChannels = 4;
constexpr int kFramesPerSecond = 30;
const QDateTime kStart(QDate(2026, 12, 12), QTime(15, 30, 0), Qt::LocalTime);

bool writeBankCard(const QString& root) {
    forge::BankCardLayout card;
    card.channelCount = kChannels;
    card.bankSize = 32u * 1024 * 1024; // the forged second of four channels takes ~0.2 MiB
    card.slotsPerFile = 4;
    card.payloads = forge::encodedPayloadSource();
    forge::ForgeBank bank;
    bank.serial = 10;
    bank.startTime = int32_t(kStart.toSecsSinceEpoch());
    bank.durationSec = kSeconds;
    bank.channels = kChannels;
    bank.channelInfo = kChannels;
    bank.framesPerChannel = kSeconds * kFramesPerSecond;
    for (int c = 0; c < kChannels; ++c)
        bank.resolution[c] = 13; // 1920 x 1088 under the fixed stream header
    card.banks.push_back(bank);
    return forge::writeBankCard(root, card) == 0;
}

bool writeRecordingCard(const QString& root) {
    forge::RecordingCardLayout card;
    forge::ForgeRecording r;
    r.start = kStart;
    r.channels = kChannels;
    r.pictures.assign(kChannels, QSize(1920, 1080));
    r.durationSec = kSeconds;
    r.body = forge::encodedBodyWriter();
    card.recordings.push_back(r);
    return forge::writeRecordingCard(root, card) == 0;
}

bool openCard(Reader& store, const QString& root) {
    const OpenResult opened = openMediaPath(store, root);
    if (!opened.ok)
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(root), qPrintable(opened.message));
    return opened.ok;
}

// Every video frame of entry 0 as the read thread gets it, one Annex-B file per channel.
// Returns the number of frames, -1 on failure.
int extractStreams(const QString& root, const QString& out, const char* extension) {
    Reader store;
    if (!openCard(store, root))
        return -1;
    player::ReadThread read(&store);
    read.setMediaKind(store.mediaKind());
    if (read.prepare(0, false) != 0)
        return -1;
    std::vector<std::unique_ptr<QFile>> files;
    for (int c = 0; c < kChannels; ++c) {
        files.push_back(
            std::make_unique<QFile>(QString("%1/ch%2.%3").arg(out).arg(c).arg(extension)));
        if (!files.back()->open(QIODevice::WriteOnly))
            return -1;
    }
    std::vector<uint8_t> frame(player::ReadThread::kFrameBufferSize);
    int frames = 0;
    RecordHeader h{};
    for (uint32_t n;
         (n = store.readNextRecord(frame.data(), frame.size(), &h)) != Reader::kEndOfPlayList;) {
        if (h.type != kRecordVideo || h.channel >= kChannels)
            continue;
        files[h.channel]->write(reinterpret_cast<const char*>(frame.data()), n);
        ++frames;
    }
    return frames;
}

// Seconds DecodeThread takes to hand out `pictures` pictures of the card, -1 on failure.
double decodeThreadSeconds(const QString& root, int pictures) {
    Reader store;
    if (!openCard(store, root))
        return -1;
    const int kind = store.mediaKind();
    player::ReadThread read(&store);
    player::DecodeThread decode(&read);
    read.setMediaKind(kind);
    decode.setMediaKind(kind);
    if (read.prepare(0, false) != 0)
        return -1;
    const ChannelTable table = channelTableOf(store);
    read.setChannelCount(int(table.size()));
    decode.setChannelCount(int(table.size()));

    QElapsedTimer timer;
    timer.start();
    read.start();
    if (decode.initCodec(table) != 0)
        return -1;
    int taken = 0;
    while (taken < pictures) {
        bool any = false;
        for (int c = 0; c < int(table.size()); ++c) {
            if (H26xFrameItem* item = decode.takeFrame(c)) {
                H26xFrameItem::destroy(item);
                ++taken;
                any = true;
            }
        }
        if (!any)
            QThread::usleep(200);
        if (timer.elapsed() > 600000) {
            std::fprintf(stderr, "decode thread stalled at %d of %d pictures\n", taken, pictures);
            return -1;
        }
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    decode.stop();
    read.stop();
    return seconds;
}

double ffmpegSeconds(const QString& folder, const char* format, const char* extension) {
    QStringList args{"-v", "error"};
    for (int c = 0; c < kChannels; ++c)
        args << "-threads"
             << "2"
             << "-f" << format << "-i" << QString("%1/ch%2.%3").arg(folder).arg(c).arg(extension);
    for (int c = 0; c < kChannels; ++c)
        args << "-map" << QString("%1:v").arg(c);
    args << "-f"
         << "null"
         << "-";
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start("ffmpeg", args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return timer.nsecsElapsed() / 1e9;
}

long statusKilobytes(const char* field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

// Child process: plays entry 0 (and on, as playback does) for `seconds`, then prints
// "<pictures presented> <VmHWM kB>".
int playbackChild(const QString& root, int seconds) {
    qputenv("SDL_AUDIODRIVER", "dummy");
    Reader store;
    if (!openCard(store, root))
        return 1;
    const int kind = store.mediaKind();
    player::ReadThread read(&store);
    player::DecodeThread decode(&read);
    player::RenderThread render(&decode);
    read.setMediaKind(kind);
    decode.setMediaKind(kind);
    render.setMediaKind(kind);
    if (read.prepare(0, false) != 0)
        return 1;
    const ChannelTable table = channelTableOf(store);
    const int count = int(table.size());
    read.setChannelCount(count);
    decode.setChannelCount(count);
    render.setChannelCount(count);
    std::atomic<long> presented{0};
    QObject::connect(
        &render, &player::RenderThread::decodedFrame, &render,
        [&](H26xFrameItem* item) {
            H26xFrameItem::destroy(item);
            ++presented;
        },
        Qt::DirectConnection);

    read.start();
    if (decode.initCodec(table) != 0)
        return 1;
    QThread::sleep(1); // the window starts the render thread a second after decoding
    render.play();
    QThread::sleep(static_cast<unsigned long>(seconds));
    render.stop();
    decode.stop();
    read.stop();
    std::printf("%ld %ld\n", presented.load(), statusKilobytes("VmHWM:"));
    return 0;
}

struct Playback {
    long pictures = -1;
    long peakKilobytes = -1;
};

Playback playbackRun(const QString& root, int seconds) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(),
            {"--playback-child", root, QString::number(seconds)});
    Playback result;
    if (!p.waitForFinished((seconds + 120) * 1000) || p.exitCode() != 0) {
        std::fprintf(stderr, "playback run failed: %s\n", p.readAllStandardError().constData());
        return result;
    }
    const QList<QByteArray> words = p.readAllStandardOutput().trimmed().split(' ');
    if (words.size() == 2) {
        result.pictures = words[0].toLong();
        result.peakKilobytes = words[1].toLong();
    }
    return result;
}

bool benchCard(const char* name, const QString& root, const QString& streams, const char* format,
               const char* extension, int playbackSeconds) {
    QDir().mkpath(streams);
    const int pictures = extractStreams(root, streams, extension);
    if (pictures <= 0) {
        std::fprintf(stderr, "%s: no video to decode\n", name);
        return false;
    }
    const double mine = decodeThreadSeconds(root, pictures);
    const double reference = ffmpegSeconds(streams, format, extension);
    if (mine <= 0 || reference <= 0)
        return false;
    const double minePps = pictures / mine;
    const double referencePps = pictures / reference;
    std::printf("%s: %d pictures (%d channels)\n", name, pictures, kChannels);
    std::printf("  DecodeThread                  %8.3f s  %7.1f pictures/s\n", mine, minePps);
    std::printf("  ffmpeg -threads 2 -f null -   %8.3f s  %7.1f pictures/s\n", reference,
                referencePps);
    std::printf("  ratio DecodeThread / ffmpeg   %8.2f  (goal >= 0.90)\n", minePps / referencePps);
    std::fflush(stdout);

    const Playback play = playbackRun(root, playbackSeconds);
    std::printf("  playback %d s at 1.0: %ld pictures presented (%d due), peak RSS (VmHWM) "
                "%.1f MiB\n",
                playbackSeconds, play.pictures, playbackSeconds * kFramesPerSecond * kChannels,
                play.peakKilobytes / 1024.0);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == "--playback-child")
        return playbackChild(args[1], args[2].toInt());
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    int playbackSeconds = 60;
    const int option = args.indexOf("--playback-seconds");
    if (option >= 0 && option + 1 < args.size()) {
        playbackSeconds = args[option + 1].toInt();
        args.erase(args.begin() + option, args.begin() + option + 2);
    }
    QTemporaryDir tmp;
    const QString work = args.isEmpty() ? tmp.path() : args.first();
    const QString bankRoot = work + "/bank", recordingRoot = work + "/recording";

    QElapsedTimer forging;
    forging.start();
    const auto forged = [](const QString& root, bool (*write)(const QString&)) {
        return QDir(root).exists() || write(root);
    };
    if (!forged(recordingRoot, writeRecordingCard) || !forged(bankRoot, writeBankCard)) {
        std::fprintf(stderr, "forging the cards failed\n");
        return 1;
    }
    std::printf("cards of %d s, %d channels ready in %.1f s (untimed)\n", kSeconds, kChannels,
                forging.elapsed() / 1000.0);
    std::fflush(stdout);

    const bool ok = benchCard("H.265 MP4, 1920x1080", recordingRoot, work + "/streams-h265", "hevc",
                              "hevc", playbackSeconds) &&
                    benchCard("H.264 bank, 1920x1088", bankRoot, work + "/streams-h264", "h264",
                              "h264", playbackSeconds);
    return ok ? 0 : 1;
}
