/*
 * Builds forged cards with encoded media and turns export results into values a test can compare.
 * writeEncodedBankCard and writeEncodedRecordingCard describe a card layout and hand it to the
 * forge writer. runExport drives SaveToFileThread to the end and records every progress value on
 * the way. probe, nonIncreasingPackets, decodeErrors and samiCaptionTexts run ffprobe or ffmpeg as
 * child processes through runTool and parse what they print. sourceFramesFromKeyFrame reads the
 * same Reader the export used, to count the frames an export of a range should hold.
 */
#include "ExportFixture.h"

#include "Forge.h"
#include "SaveToFileThread.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <map>

namespace korvex::test {

namespace {

// Result of one child process: ran stays false and exitCode stays -1 when the process did not
// start, timed out or did not exit normally.
struct ProcessResult {
    bool ran = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ProcessResult runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    ProcessResult r;
    // Waits up to 30 s for the start and 5 min for the finish; on either timeout the default
    // result comes back and no output is read.
    if (!p.waitForStarted(30000) || !p.waitForFinished(300000))
        return r;
    // A crashed process gives CrashExit, so ran is false even though it started and printed
    // output.
    r.ran = p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

int64_t writeEncodedBankCard(const QString& root, const BankCardShape& shape) {
    using namespace forge;
    BankCardLayout card;
    card.channelCount = uint8_t(shape.channels);
    // Each bank is 8 MiB; every bank goes into file 0 at slot b, with serials counting up from
    // 100.
    card.bankSize = 8 * 1024 * 1024;
    card.slotsPerFile = 8;
    card.payloads = encodedPayloadSource();
    for (int b = 0; b < shape.banks; ++b) {
        ForgeBank bank;
        bank.file = 0;
        bank.slot = b;
        bank.serial = uint32_t(100 + b);
        // Banks follow each other without a gap: with 3 s per bank, bank 1 starts at
        // kBankCardStart + 3.
        bank.startTime = int32_t(kBankCardStart + int64_t(b) * shape.secondsPerBank);
        bank.durationSec = shape.secondsPerBank;
        bank.channels = shape.channels;
        // 30 frames per second on each channel, so a 3 s bank carries 90 frames per channel.
        bank.framesPerChannel = shape.secondsPerBank * 30;
        bank.keyFrameInterval = shape.keyFrameInterval;
        for (int c = 0; c < shape.channels; ++c)
            bank.resolution[c] = shape.resolution;
        card.banks.push_back(bank);
    }
    // EXPECT rather than ASSERT, so the start time is still returned and the test's own checks go
    // on to report the failure.
    EXPECT_EQ(writeBankCard(root, card), 0);
    return kBankCardStart;
}

int64_t writeEncodedRecordingCard(const QString& root, const RecordingCardShape& shape) {
    using namespace forge;
    RecordingCardLayout card;
    // The first recording is fixed in local time, so its epoch value, which is returned, depends
    // on the machine's time zone.
    const QDateTime first(QDate(2026, 12, 12), QTime(15, 30, 0), Qt::LocalTime);
    for (int i = 0; i < shape.count; ++i) {
        ForgeRecording r;
        r.sequence = uint32_t(i + 1);
        // Recordings are back to back: with 3 s each, the second starts 3 s after the first.
        r.start = first.addSecs(int64_t(i) * shape.secondsEach);
        r.mf2 = shape.mf2;
        r.channels = shape.channels;
        r.pictures.assign(size_t(shape.channels), QSize(shape.width, shape.height));
        r.durationSec = uint32_t(shape.secondsEach);
        r.body = encodedBodyWriter();
        card.recordings.push_back(r);
    }
    // Same as for bank cards: a write failure is recorded, but the start is still returned.
    EXPECT_EQ(writeRecordingCard(root, card), 0);
    return first.toSecsSinceEpoch();
}

ExportRun runExport(Reader& store, const ExportRequest& q) {
    ExportRun run;
    SaveToFileThread thread(store);
    thread.setDateTime(q.dateTime);
    thread.setSpeed(q.speed);
    thread.setLocation(q.location);
    thread.setSaveAudio(q.audio);
    thread.setOverwrite(q.overwrite);
    thread.setSettleDelay(0);
    // Direct: the values are collected on the export thread, read here after wait().
    QObject::connect(
        &thread, &SaveToFileThread::updateProgress, &thread,
        [&run, &thread, stopAt = q.stopAtPercent](int percent) {
            // run and thread are captured by reference; both outlive every call, because wait()
            // ends the thread before runExport returns.
            run.progress.push_back(percent);
            // A stop is requested at each value that reaches stopAtPercent; values that arrive
            // before the thread actually ends are still recorded.
            if (stopAt >= 0 && percent >= stopAt)
                thread.requestStop();
        },
        Qt::DirectConnection);
    thread.startExport(q.base, q.start, q.end, q.channels);
    // Blocks until the export ends, so report() and the progress vector are read only after the
    // thread has finished writing them.
    thread.wait();
    run.report = thread.report();
    return run;
}

Probe probe(const QString& path) {
    Probe p;
    const ProcessResult r = runTool("ffprobe", {"-v", "error", "-count_frames", "-count_packets",
                                                "-show_streams", "-of", "json", path});
    // When ffprobe fails, ok stays false and every count stays zero.
    if (!r.ran || r.exitCode != 0)
        return p;
    const QJsonArray streams = QJsonDocument::fromJson(r.out).object().value("streams").toArray();
    for (const QJsonValue& v : streams) {
        const QJsonObject s = v.toObject();
        if (s.value("codec_type").toString() == "video") {
            // Every video stream is counted, but with several of them the last one's codec and
            // size are the ones kept.
            ++p.videoStreams;
            p.videoCodec = s.value("codec_name").toString();
            p.width = s.value("width").toInt();
            p.height = s.value("height").toInt();
            // ffprobe gives the frame count as a JSON string, so it is converted through toString
            // before toInt.
            p.decodedVideoFrames = s.value("nb_read_frames").toString().toInt();
        } else if (s.value("codec_type").toString() == "audio") {
            ++p.audioStreams;
            p.audioCodec = s.value("codec_name").toString();
            p.audioPackets = s.value("nb_read_packets").toString().toInt();
        }
    }
    p.ok = true;
    return p;
}

QString nonIncreasingPackets(const QString& path) {
    const ProcessResult r = runTool("ffprobe", {"-v", "error", "-show_entries",
                                                "packet=stream_index,pts", "-of", "csv=p=0", path});
    if (!r.ran || r.exitCode != 0)
        return QStringLiteral("ffprobe failed: ") + QString::fromUtf8(r.err);
    // Last pts seen for each stream index; packets of different streams may interleave in any
    // order.
    std::map<int, qint64> last;
    for (const QString& line : QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(',');
        // Lines without at least a stream index and a pts are ignored.
        if (f.size() < 2)
            continue;
        const int stream = f[0].toInt();
        const qint64 pts = f[1].toLongLong();
        // An equal time also fails: 4000 followed by 4000 on stream 1 gives "stream 1: 4000 after
        // 4000".
        if (last.count(stream) && pts <= last[stream])
            return QStringLiteral("stream %1: %2 after %3").arg(stream).arg(pts).arg(last[stream]);
        last[stream] = pts;
    }
    // A file without any packets is reported, so it cannot pass as an empty (clean) result.
    return last.empty() ? QStringLiteral("no packets") : QString();
}

QString decodeErrors(const QString& path) {
    const ProcessResult r = runTool("ffmpeg", {"-v", "error", "-i", path, "-f", "null", "-"});
    if (!r.ran)
        return QStringLiteral("ffmpeg did not run");
    if (r.exitCode != 0)
        return QStringLiteral("ffmpeg exit %1: %2").arg(r.exitCode).arg(QString(r.err));
    // ffmpeg can exit with 0 and still print decode errors; these are returned trimmed, so an
    // empty string means it printed nothing.
    return QString::fromUtf8(r.err).trimmed();
}

QStringList samiCaptionTexts(const QString& path) {
    // The file is read as SAMI and written to stdout as SubRip, which is simpler to split into
    // captions.
    const ProcessResult r =
        runTool("ffmpeg", {"-v", "error", "-f", "sami", "-i", path, "-f", "srt", "-"});
    QStringList texts;
    if (!r.ran || r.exitCode != 0)
        return texts;
    // SubRip blocks: number, timing line, text lines, blank line.
    const QStringList lines = QString::fromUtf8(r.out).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        // Each timing line starts a caption; its text is the trimmed lines up to the next blank
        // one, joined with newlines.
        if (!lines[i].contains("-->"))
            continue;
        QString text;
        for (int j = i + 1; j < lines.size() && !lines[j].trimmed().isEmpty(); ++j)
            text += (text.isEmpty() ? "" : "\n") + lines[j].trimmed();
        if (!text.isEmpty())
            texts << text;
    }
    return texts;
}

int sourceFramesFromKeyFrame(Reader& store, int64_t start, int64_t end, int channel) {
    const int kind = store.mediaKind();
    const int items = store.selectRange(kind, start, end);
    // A 5 MiB buffer for each record; its size is passed to readNextExportRecord.
    std::vector<uint8_t> frame(5 * 1024 * 1024);
    int frames = 0;
    bool started = false;
    const auto banks = store.bankSelection();
    const auto recordings = store.recordingSelection();
    for (int i = 0; i < items; ++i) {
        // Bank media is loaded by selection entry; other media loads each recording by index and
        // selection entry.
        if (kind == kBankMedia)
            store.loadBankForExport(banks[size_t(i)], false);
        else
            store.loadRecordingForExport(i, recordings[size_t(i)], false);
        RecordHeader h{};
        while (store.readNextExportRecord(frame.data(), frame.size(), &h) > 0) {
            // Only video records of the wanted channel whose second lies in [start, end] go on to
            // be counted.
            if (h.type != kRecordVideo || h.channel != channel || int64_t(h.sec) < start ||
                int64_t(h.sec) > end)
                continue;
            // Counting starts at the first matching record with frameIndex 0 and stays on across
            // items; with a key frame every 45 frames, a range starting at frame 30 skips frames
            // 30 to 44.
            started = started || h.frameIndex == 0;
            frames += started ? 1 : 0;
        }
    }
    return frames;
}

} // namespace korvex::test
