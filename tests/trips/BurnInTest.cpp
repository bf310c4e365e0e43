// Date, time and speed burned into exported pictures: the overlay's words, and
// `korvex-tool export --burn-in` checked with ffprobe and ffmpeg against the lossless export
// and against ffmpeg's own drawtext render of the expected text.
#include "BurnInText.h"
#include "Forge.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace korvex;

// One sample is formatted under several option sets. The zone offset is written as UTC±hh:mm, 100
// km/h becomes 62 mph (100 / 1.609344 = 62.14, rounded), and a negative longitude is shown as W
// with five decimals. With every field on, they appear one per line in the order date, speed,
// location. Default options select no field.
TEST(BurnInText, SaysTheFieldsAskedForInTheChosenZoneAndUnit) {
    const int64_t utcMs = 1797000005000; // 2026-12-11 14:40:05 UTC
    const CaptionTelemetry t{37.5512f, -126.9784f, 100};
    struct Case {
        const char* what;
        BurnInOptions options;
        QString text;
    };
    BurnInOptions dateUtc;
    dateUtc.dateTime = true;
    dateUtc.zone = QTimeZone("UTC");
    BurnInOptions dateSeoul = dateUtc;
    dateSeoul.zone = QTimeZone("Asia/Seoul");
    BurnInOptions dateNewYork = dateUtc;
    dateNewYork.zone = QTimeZone("America/New_York");
    BurnInOptions speedKmh;
    speedKmh.speed = true;
    BurnInOptions speedMph = speedKmh;
    speedMph.unit = SpeedUnit::Mph;
    BurnInOptions all = dateSeoul;
    all.speed = true;
    all.location = true;
    const Case cases[] = {
        {"UTC", dateUtc, "2026-12-11 14:40:05 UTC+00:00"},
        {"a zone east of UTC, next day", dateSeoul, "2026-12-11 23:40:05 UTC+09:00"},
        {"a zone west of UTC", dateNewYork, "2026-12-11 09:40:05 UTC-05:00"},
        {"km/h", speedKmh, "100 km/h"},
        {"mph, rounded", speedMph, "62 mph"},
        {"every field, one a line, west longitude", all,
         "2026-12-11 23:40:05 UTC+09:00\n100 km/h\nN 37.55120 W 126.97840"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(overlayText(utcMs, t, c.options), c.text) << c.what;
    EXPECT_FALSE(BurnInOptions{}.any());
}

// exit stays -1 when the program fails to start, runs too long or crashes.
struct ToolRun {
    int exit = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    ToolRun r;
    // Allows 30 s to start and ten minutes to finish. If either wait fails, the result keeps exit
    // -1 and empty output.
    if (!p.waitForStarted(30000) || !p.waitForFinished(600000))
        return r;
    // A crash counts as -1, so it can never pass for exit code 0 or 2.
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

constexpr int64_t kStart = 1797000000; // 2026-12-11 14:40:00 UTC
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// One channel of encoded 640 x 480 H.264 with sound and the forge's drive, three seconds.
void writeCard(const QString& root) {
    using namespace korvex::forge;
    BankCardLayout card;
    card.channelCount = 1;
    // An 8 MiB bank holds one channel's three seconds.
    card.bankSize = 8 * 1024 * 1024;
    card.payloads = encodedPayloadSource();
    ForgeBank bank;
    bank.serial = 7;
    bank.startTime = int32_t(kStart);
    bank.durationSec = 3;
    // 90 frames over 3 s is 30 pictures a second. The test's picture index relies on this rate.
    bank.framesPerChannel = 90;
    bank.resolution[0] = 2; // 640 x 480
    card.banks.push_back(bank);
    // A failed write returns only from this helper. The test then goes on with an empty card and
    // fails at the export.
    ASSERT_EQ(writeBankCard(root, card), 0);
}

struct Streams {
    QString video;
    int width = 0;
    int height = 0;
    int pictures = 0;
    QString audio;
    int audioPackets = 0;
};

Streams probe(const QString& path) {
    Streams s;
    // -count_frames decodes every picture to count it. The counts come back as JSON strings, hence
    // toString().toInt() below.
    const ToolRun r = run("ffprobe", {"-v", "error", "-count_frames", "-count_packets",
                                      "-show_streams", "-of", "json", path});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    for (const QJsonValue& v : QJsonDocument::fromJson(r.out)["streams"].toArray()) {
        const QJsonObject o = v.toObject();
        if (o["codec_type"].toString() == "video") {
            s.video = o["codec_name"].toString();
            s.width = o["width"].toInt();
            s.height = o["height"].toInt();
            s.pictures = o["nb_read_frames"].toString().toInt();
        } else if (o["codec_type"].toString() == "audio") {
            s.audio = o["codec_name"].toString();
            s.audioPackets = o["nb_read_packets"].toString().toInt();
        }
    }
    return s;
}

// Picture `n` of a video as a PNG.
QString picture(const QString& video, int n, const QString& png) {
    // The comma inside eq() is escaped because commas separate filters. n counts pictures from 0.
    const ToolRun r =
        run("ffmpeg", {"-v", "error", "-y", "-i", video, "-vf",
                       QStringLiteral("select=eq(n\\,%1)").arg(n), "-frames:v", "1", png});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    return png;
}

// ffmpeg's PSNR (dB, all planes) of two pictures inside a rectangle.
double psnr(const QString& a, const QString& b, const QRect& area) {
    // Both inputs are cropped the same way before the psnr filter. Its summary line, including
    // "average:", is written to stderr at the info log level.
    const QString crop = QStringLiteral("crop=%1:%2:%3:%4")
                             .arg(area.width())
                             .arg(area.height())
                             .arg(area.x())
                             .arg(area.y());
    const ToolRun r = run("ffmpeg", {"-v", "info", "-i", a, "-i", b, "-lavfi",
                                     QStringLiteral("[0]%1[a];[1]%1[b];[a][b]psnr").arg(crop), "-f",
                                     "null", "-"});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("average:([0-9.]+|inf)")).match(QString::fromUtf8(r.err));
    EXPECT_TRUE(m.hasMatch()) << r.err.toStdString();
    // Identical crops report "inf". It is turned into 1000 dB so greater-than checks still work.
    return m.captured(1) == "inf" ? 1000.0 : m.captured(1).toDouble();
}

// Picture `n` of the plain export with `text` drawn on it by ffmpeg's own drawtext, placed as the
// export places it.
QString reference(const QString& plainVideo, int n, const QString& text, const QString& out,
                  const QString& dir) {
    // The text is passed through a file so its colons and blanks need no escaping in the filter
    // string.
    const QString textFile = dir + "/ref-text.txt";
    QFile f(textFile);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
    f.close();
    // The font size is 480 / 24 = 20 px. Box border and line spacing are 5 px, and the text sits
    // 10 px from the left and bottom edges. Each arg call fills the lowest marker left, so %6
    // receives n last.
    const int size = kHeight / 24;
    const QString filter =
        QStringLiteral("select=eq(n\\,%6),drawtext=font=%1:textfile=%2:fontcolor=white:"
                       "fontsize=%3:box=1:boxcolor=black@0.6:boxborderw=%4:line_spacing=%4:x=%5:"
                       "y=h-th-%5")
            .arg(QStringLiteral("DejaVu Sans Mono"), textFile)
            .arg(size)
            .arg(size / 4)
            .arg(size / 2)
            .arg(n);
    const ToolRun r = run(
        "ffmpeg", {"-v", "error", "-y", "-i", plainVideo, "-vf", filter, "-frames:v", "1", out});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    return out;
}

TEST(BurnInExport, EveryPictureKeptTheTextIsTheCaptureTimeTheRestClose) {
    QTemporaryDir tmp;
    const QString card = tmp.path() + "/card";
    ASSERT_TRUE(QDir().mkpath(card));
    writeCard(card);
    // Two seconds of channel 0 with sound. The same range is used for the plain and the burned
    // export.
    const QStringList range = {"--from",  QString::number(kStart),
                               "--to",    QString::number(kStart + 2),
                               "--audio", "--channels",
                               "0"};

    const ToolRun plain =
        run(KORVEX_TOOL_EXE, QStringList{"export", card, "--out", tmp.path() + "/plain"} + range);
    ASSERT_EQ(plain.exit, 0) << plain.err.toStdString();
    const ToolRun burned =
        run(KORVEX_TOOL_EXE, QStringList{"export", card, "--out", tmp.path() + "/burned",
                                         "--burn-in", "date", "--zone", "UTC"} +
                                 range);
    ASSERT_EQ(burned.exit, 0) << burned.err.toStdString();
    // The zone in use is reported on stderr. stdout carries only the path of the file written.
    EXPECT_TRUE(burned.err.contains("times in UTC")) << burned.err.toStdString();
    EXPECT_EQ(burned.out.trimmed(), (tmp.path() + "/burned-0.mkv").toUtf8());

    const Streams p = probe(tmp.path() + "/plain-0.mkv");
    const Streams b = probe(tmp.path() + "/burned-0.mkv");
    EXPECT_EQ(p.video, "h264");
    EXPECT_EQ(b.video, "h264");
    EXPECT_EQ(b.width, kWidth);
    EXPECT_EQ(b.height, kHeight);
    EXPECT_GT(p.pictures, 80);
    // The video is re-encoded with the text, but no picture may be dropped. The sound packets must
    // match one for one.
    EXPECT_EQ(b.pictures, p.pictures) << "every picture of the range is kept";
    EXPECT_EQ(b.audio, p.audio);
    EXPECT_EQ(b.audioPackets, p.audioPackets) << "the sound is copied as it is";
    const ToolRun errors =
        run("ffmpeg", {"-v", "error", "-i", tmp.path() + "/burned-0.mkv", "-f", "null", "-"});
    EXPECT_EQ(errors.exit, 0);
    EXPECT_TRUE(errors.err.isEmpty()) << errors.err.toStdString();

    // A picture of the second second (30 pictures a second from the bank's start).
    const int n = 45;
    const QString plainPng = picture(tmp.path() + "/plain-0.mkv", n, tmp.path() + "/plain.png");
    const QString burnedPng = picture(tmp.path() + "/burned-0.mkv", n, tmp.path() + "/burned.png");
    // overlay covers the bottom 40 rows up to 300 px wide, where the text box lies. road stops 60
    // rows above the bottom to stay clear of it.
    const QRect overlay(0, kHeight - 40, 300, 40);
    const QRect road(0, 0, kWidth, kHeight - 60);
    EXPECT_GT(psnr(plainPng, burnedPng, road), 32.0) << "outside the text the picture stays";
    EXPECT_LT(psnr(plainPng, burnedPng, overlay), 20.0) << "the text is drawn";

    const QString plainVideo = tmp.path() + "/plain-0.mkv";
    const QString right = reference(plainVideo, n, "2026-12-11 14:40:01 UTC+00:00",
                                    tmp.path() + "/right.png", tmp.path());
    const QString wrong = reference(plainVideo, n, "2026-12-11 14:40:02 UTC+00:00",
                                    tmp.path() + "/wrong.png", tmp.path());
    const double toRight = psnr(burnedPng, right, overlay);
    const double toWrong = psnr(burnedPng, wrong, overlay);
    // The burned text must be close to the correct reference and at least 3 dB closer to it than
    // to the text one second later.
    EXPECT_GT(toRight, 30.0);
    EXPECT_GT(toRight, toWrong + 3.0) << "the burned text is the picture's capture second";
}

TEST(BurnInExport, OptionsAreChecked) {
    QTemporaryDir tmp;
    const QString card = tmp.path() + "/card";
    ASSERT_TRUE(QDir().mkpath(card));
    writeCard(card);
    const QStringList base = {"export", card,
                              "--from", QString::number(kStart),
                              "--to",   QString::number(kStart + 1),
                              "--out",  tmp.path() + "/x"};
    // Each set is an option the tool must refuse. These are an unknown field, quality together
    // with burn-in, an unknown unit, an unknown zone, and quality 20 alone.
    const QStringList bad[] = {
        {"--burn-in", "date,colour"},
        {"--burn-in", "date", "--quality", "60"},
        {"--burn-in", "date", "--speed-unit", "knots"},
        {"--burn-in", "date", "--zone", "Mars/Olympus"},
        {"--quality", "20"},
    };
    for (const QStringList& extra : bad) {
        const ToolRun r = run(KORVEX_TOOL_EXE, base + extra);
        EXPECT_EQ(r.exit, 2) << extra.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
        // A refused run must write no output file, not even a partial one.
        EXPECT_FALSE(QFile::exists(tmp.path() + "/x-0.mkv"));
    }
}

} // namespace
