// bench_decode: decoding throughput of the playback engine's decode thread, fed by the real
// read thread, against ffmpeg decoding the same four elementary streams in the same run; and
// what one minute of four-channel playback at 1x presents and how much memory it takes.
//
//   bench_decode [WORK_FOLDER] [--playback-seconds N] [--pairs P] [--bitrate RATE]
//
// Cards already in WORK_FOLDER (from an earlier run) are used again instead of being forged.
// Forges what a four-channel recorder writes: a per-recording card (MP4 recordings of four
// 1920 x 1080 H.265 channels) and a bank card (banks of four 1920 x 1088 H.264 channels), six
// entries of ten seconds each, video of a road at RATE bits per second per channel (default
// 8000000; 0 for the forge's small test pattern). For each card:
// - the elementary streams of the first entry are taken from the store once, untimed;
// - P pairs (default 3) of timed runs, in turn: the playback session decodes the first entry
//   (read and decode threads, no clock) while the main thread takes and frees its pictures
//   (from the start of the entry, its load included, to the last picture), then "ffmpeg -threads 2
//   -f null -" decodes the four streams in one process; prints pictures per second of both, and the
//   minimum and median ratio (goal: 0.95), and the processor time each used (on a loaded machine
//   the work done is steadier than the time);
// - a child process plays the card through the playback session for N seconds (default 60) at
//   speed 1.0 with SDL's dummy audio driver, freeing each presented picture, and reports the
//   pictures presented of those due and its VmHWM.
#include "BenchCards.h"
#include "MediaOpener.h"
#include "PairedRuns.h"
#include "PlaybackSession.h"
#include "ReadThread.h"
#include "Reader.h"
#include "ReferenceDecoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

using namespace korvex;

namespace {

using bench::kBenchChannels;
using bench::kFramesPerSecond;

bool openCard(Reader& store, const QString& root) {
    const OpenResult opened = openMediaPath(store, root);
    if (!opened.ok)
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(root), qPrintable(opened.message));
    return opened.ok;
}

// Seconds the playback session's decoding takes to hand out `pictures` pictures of the card,
// -1 on failure: read and decode threads, no clock, from the start of the entry (its load
// included) to the last picture.
double decodeThreadSeconds(const QString& root, int pictures) {
    Reader store;
    if (!openCard(store, root))
        return -1;
    player::PlaybackSession session(&store);
    session.setMediaKind(store.mediaKind());
    session.loadChannels();
    const int channels = session.channelCount();

    QElapsedTimer timer;
    timer.start();
    if (!session.decodeEntry(0))
        return -1;
    player::DecodeThread& decode = session.decodeThread();
    int taken = 0;
    while (taken < pictures) {
        bool any = false;
        for (int c = 0; c < channels; ++c) {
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
    session.stopAll();
    return seconds;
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

// Child process: plays entry 0 (and on, as playback does) through the playback session for
// `seconds`, then prints "<pictures presented> <VmHWM kB>".
int playbackChild(const QString& root, int seconds) {
    qputenv("SDL_AUDIODRIVER", "dummy");
    Reader store;
    if (!openCard(store, root))
        return 1;
    player::PlaybackSession session(&store);
    session.setMediaKind(store.mediaKind());
    session.loadChannels();
    std::atomic<long> presented{0};
    QObject::connect(
        &session.renderThread(), &player::RenderThread::decodedFrame, &session,
        [&](H26xFrameItem* item) {
            H26xFrameItem::destroy(item);
            ++presented;
        },
        Qt::DirectConnection);

    if (!session.playEntry(0))
        return 1;
    // The session starts the clock from the event loop once decoding has its head start.
    QTimer::singleShot(seconds * 1000, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    session.stopAll();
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
               int pairs, int playbackSeconds) {
    QDir().mkpath(streams);
    const int pictures = bench::extractElementaryStreams(root, streams, format, kBenchChannels);
    if (pictures <= 0) {
        std::fprintf(stderr, "%s: no video to decode\n", name);
        return false;
    }
    std::printf("%s: %d pictures of the first entry (%d channels), %d pairs of runs\n", name,
                pictures, kBenchChannels, pairs);
    std::fflush(stdout);
    const bench::PairedRuns runs = bench::alternate(
        pairs, [&] { return decodeThreadSeconds(root, pictures); },
        [&] { return bench::ffmpegDecodeSeconds(streams, format, format, kBenchChannels); });
    const std::vector<double> ratios = runs.ratios(pictures);
    const std::vector<double> cpuRatios = runs.cpuRatios();
    for (size_t i = 0; i < ratios.size(); ++i)
        std::printf("  pair %zu: DecodeThread %6.1f pictures/s (%5.2f CPU s), ffmpeg -threads 2 "
                    "-f null - %6.1f pictures/s (%5.2f CPU s), ratio %.2f\n",
                    i + 1, pictures / runs.mine[i], runs.mineCpu[i], pictures / runs.reference[i],
                    runs.referenceCpu[i], ratios[i]);
    if (!runs.ok)
        return false;
    std::printf("  ratio DecodeThread / ffmpeg: min %.2f, median %.2f (goal >= 0.95); "
                "CPU time ffmpeg / DecodeThread: min %.2f, median %.2f\n",
                bench::minimumOf(ratios), bench::medianOf(ratios), bench::minimumOf(cpuRatios),
                bench::medianOf(cpuRatios));
    std::fflush(stdout);

    if (playbackSeconds <= 0)
        return true;
    const Playback play = playbackRun(root, playbackSeconds);
    const long due = long(playbackSeconds) * kFramesPerSecond * kBenchChannels;
    std::printf("  playback %d s at 1.0: %ld of %ld due pictures presented (%.1f %% not shown), "
                "peak RSS (VmHWM) %.1f MiB\n",
                playbackSeconds, play.pictures, due,
                due > 0 ? 100.0 * double(due - play.pictures) / double(due) : 0.0,
                play.peakKilobytes / 1024.0);
    std::fflush(stdout);
    return play.pictures >= 0;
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
    // "--name value" options; what remains is the work folder.
    const auto option = [&](const QString& name, qint64 fallback) {
        const int at = args.indexOf(name);
        if (at < 0 || at + 1 >= args.size())
            return fallback;
        const qint64 value = args[at + 1].toLongLong();
        args.erase(args.begin() + at, args.begin() + at + 2);
        return value;
    };
    const int playbackSeconds = int(option("--playback-seconds", 60));
    const int pairs = std::max(1, int(option("--pairs", 3)));
    const qint64 bitrate = option("--bitrate", bench::kRecorderBitrate);
    QTemporaryDir tmp;
    const QString work = args.isEmpty() ? tmp.path() : args.first();
    const QString bankRoot = work + "/bank", recordingRoot = work + "/recording";

    QElapsedTimer forging;
    forging.start();
    const auto forged = [&](const QString& root, bool (*write)(const bench::CardRequest&)) {
        bench::CardRequest request;
        request.root = root;
        request.videoBitrate = bitrate;
        return QDir(root).exists() || write(request);
    };
    if (!forged(recordingRoot, bench::writeH265RecordingCard) ||
        !forged(bankRoot, bench::writeH264BankCard)) {
        std::fprintf(stderr, "forging the cards failed\n");
        return 1;
    }
    std::printf("cards of %d channels at %.1f Mbit/s per channel ready in %.1f s (untimed)\n",
                kBenchChannels, bitrate / 1e6, forging.elapsed() / 1000.0);
    std::fflush(stdout);

    const bool ok = benchCard("H.265 MP4, 1920x1080", recordingRoot, work + "/streams-h265", "hevc",
                              pairs, playbackSeconds) &&
                    benchCard("H.264 bank, 1920x1088", bankRoot, work + "/streams-h264", "h264",
                              pairs, playbackSeconds);
    return ok ? 0 : 1;
}
