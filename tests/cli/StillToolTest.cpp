// korvex-tool still: the saved picture is the decoded frame as FFmpeg converts the same stream
// to RGB, in each file format; what it refuses leaves no file.
#include "Forge.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace korvex::forge;

// Output is kept as raw bytes, because ffmpeg writes pixels to standard output.
struct ToolResult {
    int exitCode = -1;
    QByteArray out, err;
};

// Waits up to 300 seconds, with standard input on the null device.
ToolResult run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    EXPECT_TRUE(p.waitForFinished(300000)) << program.toStdString();
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// Runs the tool with exactly the given arguments; callers put the subcommand first.
ToolResult tool(const QStringList& args) {
    return run(KORVEX_TOOL_EXE, args);
}

// A picture file as FFmpeg decodes it: packed RGB rows.
struct Rgb {
    int width = 0;
    int height = 0;
    QByteArray pixels;
};

// ffprobe gives the first stream's width and height, and ffmpeg writes the picture as packed RGB
// bytes to standard output. If either tool fails, the fields stay zero or empty.
Rgb decodeImage(const QString& path) {
    Rgb rgb;
    const ToolResult probe = run("ffprobe", {"-v", "error", "-show_streams", "-of", "json", path});
    const QJsonObject stream =
        QJsonDocument::fromJson(probe.out).object().value("streams").toArray().first().toObject();
    rgb.width = stream.value("width").toInt();
    rgb.height = stream.value("height").toInt();
    rgb.pixels =
        run("ffmpeg", {"-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"}).out;
    return rgb;
}

struct Difference {
    int largest = 0;
    double mean = 0;
};

// Compares byte by byte, so each colour component of each pixel counts once. Arrays of different
// sizes, or an empty one, give largest = 256, which is above any real difference of 0 to 255, so
// every threshold fails. For example, two bytes differing by 3 and by 0 give largest 3 and mean
// 1.5.
Difference compare(const Rgb& a, const Rgb& b) {
    Difference d;
    if (a.pixels.size() != b.pixels.size() || a.pixels.isEmpty()) {
        d.largest = 256;
        return d;
    }
    double sum = 0;
    for (int i = 0; i < a.pixels.size(); ++i) {
        // The uint8_t casts keep bytes above 127 from turning negative before subtracting.
        const int diff = std::abs(uint8_t(a.pixels[i]) - uint8_t(b.pixels[i]));
        d.largest = std::max(d.largest, diff);
        sum += diff;
    }
    d.mean = sum / a.pixels.size();
    return d;
}

class StillTool : public ::testing::Test {
protected:
    // The cards are written once for the whole suite. tmp_ lives on the heap because it is static,
    // and TearDownTestSuite deletes it.
    static void SetUpTestSuite() {
        tmp_ = new QTemporaryDir;
        // Two 640 x 480 H.264 channels carrying their own parameter sets (no colour description)
        // and two 320 x 240 H.265 channels whose parameter sets say BT.709, as the recorder's do.
        BankCardLayout card;
        card.channelCount = 2;
        card.bankSize = 8 * 1024 * 1024;
        card.payloads = encodedPayloadSource();
        ForgeBank bank;
        bank.serial = 3;
        bank.startTime = 1797000000;
        bank.durationSec = 1;
        bank.channels = 2;
        bank.framesPerChannel = 30;
        bank.resolution[0] = bank.resolution[1] = 2;
        card.banks.push_back(bank);
        ASSERT_EQ(writeBankCard(bankRoot(), card), 0);

        RecordingCardLayout rec;
        ForgeRecording r;
        r.start = QDateTime(QDate(2026, 12, 12), QTime(15, 30, 0), Qt::LocalTime);
        r.channels = 2;
        r.pictures = {QSize(320, 240), QSize(320, 240)};
        r.durationSec = 1;
        r.body = encodedBodyWriter();
        rec.recordings.push_back(r);
        ASSERT_EQ(writeRecordingCard(recordingRoot(), rec), 0);
    }
    static void TearDownTestSuite() { delete tmp_; }
    static QString bankRoot() { return tmp_->path() + "/bank"; }
    static QString recordingRoot() { return tmp_->path() + "/rec"; }
    static QString recordingFile() {
        // Takes the first .mp4 under record in listing order.
        return QDir(recordingRoot() + "/record").entryInfoList({"*.mp4"}).first().filePath();
    }

    // Each test gets a fresh output folder, so RefusalsLeaveNoFile lists only its own files.
    void SetUp() override { ASSERT_TRUE(out_.isValid()); }
    QString outPath(const QString& name) const { return out_.filePath(name); }

    static QTemporaryDir* tmp_;
    QTemporaryDir out_;
};

QTemporaryDir* StillTool::tmp_ = nullptr;

TEST_F(StillTool, ThePictureIsWhatFfmpegMakesOfTheSameFrame) {
    // Bank frames come out of the card only through the viewer: an export of the channel is
    // what FFmpeg reads. Recordings FFmpeg reads directly.
    const ToolResult exported = tool({"export", bankRoot(), "--from", "1797000000", "--to",
                                      "1797000000", "--out", outPath("clip"), "--channels", "1"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    const struct {
        const char* name;
        QString media;
        int channel;
        int frame;
        QStringList ffmpegInput; // the same stream for FFmpeg, then its frame choice
    } cases[] = {
        {"bank H.264", bankRoot(), 1, 7, {"-i", outPath("clip-1.mkv"), "-map", "0:v:0"}},
        {"recording H.265 BT.709",
         recordingRoot(),
         1,
         12,
         {"-i", recordingFile(), "-map", "0:v:1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Any earlier still is removed first, because the tool refuses to overwrite without
        // --overwrite.
        const QString still = outPath(QString("still-%1.png").arg(c.channel));
        QFile::remove(still);
        const ToolResult r =
            tool({"still", c.media, "--entry", "0", "--channel", QString::number(c.channel),
                  "--frame", QString::number(c.frame), "--out", still});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // On success the tool prints the path it wrote.
        EXPECT_EQ(r.out.trimmed(), still.toUtf8());
        const QString reference = outPath("ffmpeg.png");
        const ToolResult ff =
            run("ffmpeg", QStringList{"-v", "error", "-y"} + c.ffmpegInput +
                              QStringList{"-vf", QString("select=eq(n\\,%1)").arg(c.frame),
                                          "-frames:v", "1", reference});
        ASSERT_EQ(ff.exitCode, 0) << ff.err.toStdString();
        const Rgb ours = decodeImage(still);
        const Rgb theirs = decodeImage(reference);
        ASSERT_EQ(ours.width, theirs.width);
        ASSERT_EQ(ours.height, theirs.height);
        const Difference d = compare(ours, theirs);
        // Rounding and chroma placement differ by a level or three, a wrong matrix or range by
        // tens of levels.
        EXPECT_LE(d.largest, 6);
        EXPECT_LT(d.mean, 1.5);

        // Another frame of the same stream is another picture.
        const ToolResult other =
            tool({"still", c.media, "--entry", "0", "--channel", QString::number(c.channel),
                  "--frame", "0", "--out", outPath("other.png"), "--overwrite"});
        ASSERT_EQ(other.exitCode, 0) << other.err.toStdString();
        EXPECT_GT(compare(decodeImage(outPath("other.png")), ours).mean, 1.0);
    }
}

TEST_F(StillTool, TheExtensionChoosesTheFormat) {
    // The PNG of frame 3 is the lossless reference for the other formats.
    const Rgb png = [&] {
        const ToolResult r = tool({"still", recordingRoot(), "--entry", "0", "--channel", "0",
                                   "--frame", "3", "--out", outPath("a.png")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return decodeImage(outPath("a.png"));
    }();
    ASSERT_EQ(png.width, 320);
    // A.JPEG shows the extension is matched without regard to case. Each codec name is the one
    // ffprobe reports.
    for (const auto& [name, codec, lossless] : {std::tuple{"a.bmp", "bmp", true},
                                                {"a.jpg", "mjpeg", false},
                                                {"A.JPEG", "mjpeg", false}}) {
        const ToolResult r = tool({"still", recordingRoot(), "--entry", "0", "--channel", "0",
                                   "--frame", "3", "--out", outPath(name)});
        ASSERT_EQ(r.exitCode, 0) << name << r.err.toStdString();
        const ToolResult probe =
            run("ffprobe", {"-v", "error", "-show_streams", "-of", "json", outPath(name)});
        EXPECT_EQ(QJsonDocument::fromJson(probe.out)
                      .object()
                      .value("streams")
                      .toArray()
                      .first()
                      .toObject()
                      .value("codec_name")
                      .toString(),
                  codec)
            << name;
        const Difference d = compare(decodeImage(outPath(name)), png);
        // BMP must match the PNG exactly; JPEG only needs a mean difference below 6.
        if (lossless)
            EXPECT_EQ(d.largest, 0) << name;
        else
            EXPECT_LT(d.mean, 6.0) << name;
    }
}

TEST_F(StillTool, RefusalsLeaveNoFile) {
    // A file that already exists, whose contents must survive the existing-file case.
    QFile kept(outPath("kept.png"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("mine");
    kept.close();
    const struct {
        const char* name;
        QStringList args;
        int exitCode;
        const char* message;
    } cases[] = {
        {"past the end",
         {bankRoot(), "--entry", "0", "--channel", "0", "--frame", "30", "--out",
          outPath("late.png")},
         1,
         "has 30 frames; frame 30 is past the end"},
        {"no such channel",
         {bankRoot(), "--entry", "0", "--channel", "2", "--frame", "0", "--out", outPath("ch.png")},
         1,
         "channel 2 does not exist"},
        {"no such entry",
         {bankRoot(), "--entry", "4", "--channel", "0", "--frame", "0", "--out",
          outPath("entry.png")},
         1,
         "entry"},
        {"unknown format",
         {bankRoot(), "--entry", "0", "--channel", "0", "--frame", "0", "--out", outPath("x.gif")},
         2,
         "must end in .png, .jpg or .bmp"},
        {"negative frame",
         {bankRoot(), "--entry", "0", "--channel", "0", "--frame", "-1", "--out",
          outPath("neg.png")},
         2,
         "--frame wants a whole number"},
        {"missing --frame",
         {bankRoot(), "--entry", "0", "--channel", "0", "--out", outPath("f.png")},
         2,
         "needs --entry, --channel, --frame and --out"},
        {"existing file",
         {bankRoot(), "--entry", "0", "--channel", "0", "--frame", "0", "--out",
          outPath("kept.png")},
         1,
         "exists (use --overwrite)"},
        {"missing folder",
         {bankRoot(), "--entry", "0", "--channel", "0", "--frame", "0", "--out",
          outPath("no/such/dir/f.png")},
         1,
         "Could not write"},
    };
    for (const auto& c : cases) {
        const ToolResult r = tool(QStringList{"still"} + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << c.name << ": " << r.err.toStdString();
        // A refusal prints nothing on standard output, where a success prints the written path.
        EXPECT_TRUE(r.out.isEmpty()) << c.name;
    }
    // Only the kept file remains, so no refused case left a file behind, not even a partial one.
    EXPECT_EQ(QDir(out_.path()).entryList(QDir::Files), QStringList{"kept.png"});
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The existing-file refusal left the file's contents untouched.
    EXPECT_EQ(kept.readAll(), QByteArray("mine"));
}

} // namespace
