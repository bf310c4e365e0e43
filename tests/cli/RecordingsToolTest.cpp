// korvex-tool on per-recording media as a script would run it: records and frames in both
// directions, and a recording larger than any fixed read buffer listed, decoded and exported to
// its end.
#include "Forge.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace korvex;

// Outcome of one tool run, with standard output and standard error decoded as UTF-8.
struct ToolResult {
    int exitCode = -1;
    QString out, err;
};

// Standard input is the null device, so a tool that waits for input reads end-of-file instead of
// hanging. If the 480-second wait fails, that is a non-fatal failure and the exit code and output
// are whatever the process had left by then.
ToolResult run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    EXPECT_TRUE(p.waitForFinished(480000)) << program.toStdString() << " did not finish";
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QJsonArray recordsOf(const QStringList& args) {
    // The subcommand goes first and --json last, with the caller's arguments between them, e.g.
    // records ROOT --entry 0 --backward --json.
    const ToolResult r = run(KORVEX_TOOL_EXE, QStringList{"records"} + args + QStringList{"--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QJsonParseError error{};
    // If the reply does not parse, the parse error is reported and the chain below returns an
    // empty array, so the callers' emptiness and size checks fail rather than crash.
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    EXPECT_TRUE(doc.isObject()) << error.errorString().toStdString();
    return doc.object().value("records").toArray();
}

// One decoded picture as frames --json lists it. Equality compares all five fields, so two frames
// match only with the same channel, time, index, size and digest.
struct Frame {
    int channel = -1;
    qint64 us = 0; // capture time, microseconds since 1970
    int frameIndex = -1;
    int size = -1;
    QString md5;
    bool operator==(const Frame& o) const {
        return channel == o.channel && us == o.us && frameIndex == o.frameIndex &&
               size == o.size && md5 == o.md5;
    }
};

std::vector<Frame> framesOf(const QStringList& args) {
    const ToolResult r = run(KORVEX_TOOL_EXE, QStringList{"frames"} + args + QStringList{"--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    std::vector<Frame> frames;
    // A reply that is not a JSON array gives no frames.
    for (const QJsonValue& v : QJsonDocument::fromJson(r.out.toUtf8()).array()) {
        const QJsonObject o = v.toObject();
        // Time is whole seconds times 1000000 plus the microsecond field, e.g. sec 12 and usec
        // 500000 give 12500000. A missing field turns into -1, so it fails a comparison instead of
        // matching a real zero.
        frames.push_back({o.value("channel").toInt(-1),
                          qint64(o.value("sec").toDouble()) * 1000000 +
                              qint64(o.value("usec").toDouble()),
                          o.value("frameIndex").toInt(-1), o.value("size").toInt(-1),
                          o.value("md5").toString()});
    }
    return frames;
}

// Records carry their time under "seconds" and "microseconds", not the "sec" and "usec" keys of
// frames, but it is combined the same way.
qint64 usOf(const QJsonObject& record) {
    return qint64(record.value("seconds").toDouble()) * 1000000 +
           qint64(record.value("microseconds").toDouble());
}

// 2026-12-12 15:30:00 in Seoul.
const QDateTime kStart(QDate(2026, 12, 12), QTime(15, 30, 0), Qt::LocalTime);

// A single-channel 320 x 240 recording starting at kStart. The padding goes to videoPadding, and
// the large test checks that its last video payload exceeds the padding it passed.
forge::ForgeRecording recording(bool mf2, uint32_t seconds, uint32_t padding = 0) {
    forge::ForgeRecording r;
    r.start = kStart;
    r.mf2 = mf2;
    r.channels = 1;
    r.pictures = {QSize(320, 240)};
    r.durationSec = seconds;
    r.videoPadding = padding;
    r.body = forge::encodedBodyWriter();
    return r;
}

// Writes a card holding only this recording and returns that recording's path under root/record. A
// non-zero result from the writer is a non-fatal failure, so the returned path may name no file.
QString writeCard(const QString& root, const forge::ForgeRecording& r) {
    forge::RecordingCardLayout card;
    card.recordings = {r};
    EXPECT_EQ(forge::writeRecordingCard(root, card), 0);
    return root + "/record/" + forge::recordingFileName(r);
}

// Each test gets its own temporary directory, which is removed with the fixture.
class RecordingsTool : public ::testing::Test {
protected:
    QTemporaryDir tmp;
};

TEST_F(RecordingsTool, RecordingsPlayBackward) {
    // Both container kinds run the same checks, each under its own root so their cards do not
    // overlap.
    for (const bool mf2 : {false, true}) {
        SCOPED_TRACE(mf2 ? "MF2" : "MP4");
        const QString root = tmp.path() + (mf2 ? "/mf2" : "/mp4");
        writeCard(root, recording(mf2, 2));

        const QJsonArray forward = recordsOf({root, "--entry", "0"});
        const QJsonArray backward = recordsOf({root, "--entry", "0", "--backward"});
        // These are assertions so that first() is never called on an empty array.
        ASSERT_FALSE(forward.isEmpty());
        ASSERT_FALSE(backward.isEmpty());
        // Newest group of pictures first: the second group's key frame, one second in.
        const QJsonObject first = backward.first().toObject();
        EXPECT_EQ(first.value("type"), "video");
        EXPECT_EQ(first.value("frameIndex"), 0);
        // The difference of 1000000 microseconds puts the backward start exactly one second after
        // the forward start.
        EXPECT_EQ(usOf(first) - usOf(forward.first().toObject()), 1000000);

        // Pictures: forward play's, newest first, short of at most the four oldest records.
        const std::vector<Frame> ahead = framesOf({root, "--entry", "0"});
        // Two seconds of recording give 60 pictures.
        ASSERT_EQ(ahead.size(), 60u);
        // The forward pictures in reverse are the order backward play must follow.
        std::vector<Frame> reversed(ahead.rbegin(), ahead.rend());
        const std::vector<Frame> back = framesOf({root, "--entry", "0", "--backward"});
        ASSERT_FALSE(back.empty());
        // The newest picture must come first, exactly.
        EXPECT_EQ(back.front(), reversed.front());
        // Backward pictures must form a subsequence of the reversed list. Each search starts just
        // past the previous match, so a picture that is missing or out of order reaches end().
        auto it = reversed.begin();
        for (const Frame& f : back) {
            it = std::find(it, reversed.end(), f);
            ASSERT_NE(it, reversed.end()) << "frame at " << f.us << " out of order";
            ++it;
        }
        // The subtraction is unsigned, so if backward play returned more pictures than forward
        // play, it would wrap to a huge value and fail this check.
        EXPECT_LE(reversed.size() - back.size(), 4u);
    }
}

// A recording of 10 seconds padded to about 180 MB: more than the 160 MiB a recording once had
// to fit in. Every record is listed, every picture decoded and every frame exported.
TEST_F(RecordingsTool, LargeRecordingPlaysAndExportsToItsEnd) {
    constexpr uint32_t kSeconds = 10;
    // 10 seconds at 30 pictures a second give 300 frames.
    constexpr int kFrames = int(kSeconds) * 30;
    const QString root = tmp.path() + "/large";
    const QString file = writeCard(root, recording(true, kSeconds, 600000));
    // 160 MiB is 167772160 bytes.
    ASSERT_GT(QFileInfo(file).size(), 160ll * 1024 * 1024);
    // The last picture is frame 299, so integer division gives 299 * 1000000 / 30 = 9966666
    // microseconds after the start.
    const qint64 lastFrameUs = kStart.toMSecsSinceEpoch() * 1000 + qint64(kFrames - 1) * 1000000 / 30;

    const QJsonArray records = recordsOf({root, "--entry", "0"});
    std::vector<QJsonObject> video;
    // Only video records are counted; records of any other type are skipped.
    for (const QJsonValue& v : records)
        if (v.toObject().value("type") == "video")
            video.push_back(v.toObject());
    ASSERT_EQ(video.size(), size_t(kFrames));
    // Up to 1000 microseconds are allowed between the listed time and the computed one.
    EXPECT_NEAR(double(usOf(video.back())), double(lastFrameUs), 1000.0);
    // A payload longer than the 600000 bytes of padding shows the last record was read in full.
    EXPECT_GT(video.back().value("payloadLength").toInt(), 600000);

    const std::vector<Frame> frames = framesOf({root, "--entry", "0"});
    ASSERT_EQ(frames.size(), size_t(kFrames));
    EXPECT_EQ(frames.back().us, usOf(video.back()));
    for (const Frame& f : frames)
        ASSERT_EQ(f.size, 320 * 240 * 3 / 2) << "no picture at " << f.us;

    const QString base = tmp.path() + "/out/large";
    QDir().mkpath(tmp.path() + "/out");
    // The export window runs from kStart's second to 10 seconds later. The output folder is
    // created first, and base is the prefix of the written names.
    const QString from = QString::number(kStart.toSecsSinceEpoch());
    const QString to = QString::number(kStart.toSecsSinceEpoch() + kSeconds);
    const ToolResult exported =
        run(KORVEX_TOOL_EXE,
            {"export", root, "--from", from, "--to", to, "--out", base, "--channels", "0"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    // The tool prints each written file on its own line, and the first one ending in .mkv is
    // probed.
    const QStringList written = exported.out.split('\n', Qt::SkipEmptyParts);
    const auto mkv = std::find_if(written.begin(), written.end(),
                                  [](const QString& line) { return line.endsWith(".mkv"); });
    ASSERT_NE(mkv, written.end()) << exported.out.toStdString();
    // ffprobe decodes and counts the packets of the first video stream, and csv=p=0 prints only
    // that number.
    const ToolResult probe = run("ffprobe", {"-v", "error", "-select_streams", "v:0",
                                             "-count_packets", "-show_entries",
                                             "stream=nb_read_packets", "-of", "csv=p=0", *mkv});
    ASSERT_EQ(probe.exitCode, 0) << probe.err.toStdString();
    EXPECT_EQ(probe.out.trimmed().toInt(), kFrames);
}

} // namespace
