// korvex-tool export, telemetry and records as a script would run them.
#include "Forge.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

using namespace korvex::forge;

// Outcome of one child process: its exit status and its UTF-8 decoded standard output and error.
struct ToolResult {
    int exitCode = -1;
    QString out, err;
};

// Stdin is the null device so the tool cannot wait on a prompt. The wait is up to 120000 ms; a
// timeout only records a failure.
ToolResult run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

ToolResult tool(const QStringList& args) {
    return run(KORVEX_TOOL_EXE, args);
}

// -count_packets fills nb_read_packets for each stream. ffprobe writes that count as a JSON
// string, so callers use toString().toInt(). The returned object holds the "streams" array.
QJsonObject ffprobeStreams(const QString& file) {
    const ToolResult r =
        run("ffprobe", {"-v", "error", "-count_packets", "-show_streams", "-of", "json", file});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

// 2026-12-12 15:30:00 in Seoul.
const QDateTime kStart(QDate(2026, 12, 12), QTime(15, 30, 0), Qt::LocalTime);

// The bank and recording cards are built once per suite under tmp_. Each test gets its own empty
// out directory, so the directory listings checked below see only that test's files.
class MediaTools : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tmp_ = new QTemporaryDir;
        // One 3-second bank of two 640 x 480 channels with real H.264, PCM, NMEA and G-sensor.
        BankCardLayout card;
        card.channelCount = 2;
        card.bankSize = 8 * 1024 * 1024;
        card.payloads = encodedPayloadSource();
        ForgeBank bank;
        bank.serial = 7;
        bank.startTime = int32_t(kStart.toSecsSinceEpoch());
        bank.durationSec = 3;
        bank.channels = 2;
        bank.framesPerChannel = 90;
        // Resolution code 2 for both channels.
        bank.resolution[0] = bank.resolution[1] = 2;
        card.banks.push_back(bank);
        ASSERT_EQ(writeBankCard(bankRoot(), card), 0);
        // Counts the records the plan produces; RecordsForwardAndBackward compares the listed
        // record count against this.
        bankPlan_ = planRecords(bank, placeholderPayloadSource()).size();

        // One 320 x 240 channel lasting 3 s, used by the recording telemetry test.
        RecordingCardLayout rec;
        ForgeRecording r;
        r.start = kStart;
        r.channels = 1;
        r.pictures = {QSize(320, 240)};
        r.durationSec = 3;
        r.body = encodedBodyWriter();
        rec.recordings.push_back(r);
        ASSERT_EQ(writeRecordingCard(recordingRoot(), rec), 0);
    }
    static void TearDownTestSuite() { delete tmp_; }
    static QString bankRoot() { return tmp_->path() + "/bank"; }
    static QString recordingRoot() { return tmp_->path() + "/rec"; }

    // Every export writes under out, so a directory that failed to be created stops the test here.
    void SetUp() override { ASSERT_TRUE(out.isValid()); }
    // Output prefix; export appends "-N.mkv" and "-N.smi" per channel N.
    QString base() const { return out.path() + "/clip"; }

    static QTemporaryDir* tmp_;
    static size_t bankPlan_;
    QTemporaryDir out;
};

QTemporaryDir* MediaTools::tmp_ = nullptr;
size_t MediaTools::bankPlan_ = 0;

TEST_F(MediaTools, ExportAllChannelsListsTheFilesWritten) {
    // --from is given as local date-time text and --to as epoch seconds; both forms are accepted
    // in one call.
    const ToolResult r = tool({"export", bankRoot(), "--from", "2026-12-12 15:30:00", "--to",
                               QString::number(kStart.toSecsSinceEpoch() + 2), "--out", base(),
                               "--channels", "all", "--subtitles", "date,speed,location"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // stdout lists the written files, video then subtitles, channel by channel; stderr carries the
    // progress, which reaches 100%.
    EXPECT_EQ(
        r.out.split('\n', Qt::SkipEmptyParts),
        (QStringList{base() + "-0.mkv", base() + "-0.smi", base() + "-1.mkv", base() + "-1.smi"}));
    EXPECT_TRUE(r.err.contains("100%")) << r.err.toStdString();
    // Without --audio no sound is stored.
    const QJsonArray streams = ffprobeStreams(base() + "-1.mkv").value("streams").toArray();
    // An audio stream may exist but must hold zero packets, and every other stream must be H.264.
    for (const QJsonValue& s : streams) {
        if (s.toObject().value("codec_type") == "audio") {
            EXPECT_EQ(s.toObject().value("nb_read_packets").toString().toInt(), 0);
        } else {
            EXPECT_EQ(s.toObject().value("codec_name").toString(), "h264");
        }
    }
}

TEST_F(MediaTools, ExportWithAudioAndChosenChannels) {
    const ToolResult r =
        tool({"export", bankRoot(), "--from", "2026-12-12 15:30:01", "--to", "2026-12-12 15:30:02",
              "--out", base(), "--channels", "1,3", "--audio"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts), QStringList{base() + "-1.mkv"});
    // A missing channel among the chosen ones is only a warning: the exit is 0 and channel 1 is
    // still exported.
    EXPECT_TRUE(r.err.contains("no channel 3")) << r.err.toStdString();
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"clip-1.mkv"});
    int audioPackets = 0;
    for (const QJsonValue& s : ffprobeStreams(base() + "-1.mkv").value("streams").toArray())
        if (s.toObject().value("codec_type") == "audio")
            audioPackets = s.toObject().value("nb_read_packets").toString().toInt();
    EXPECT_GT(audioPackets, 0);
}

TEST_F(MediaTools, ExportRefusals) {
    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        QString message;
    };
    // An empty kept-0.mkv makes "--out kept --channels 0" collide with an existing file.
    QFile existing(out.path() + "/kept-0.mkv");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    const QString from = "2026-12-12 15:30:00", to = "2026-12-12 15:30:02";
    const Case cases[] = {
        {"range before the media",
         {bankRoot(), "--from", "2026-12-12 15:00:00", "--to", "2026-12-12 15:01:00", "--out",
          base()},
         1,
         "nothing recorded between 2026-12-12 15:00:00 and 2026-12-12 15:01:00"},
        {"output exists",
         {bankRoot(), "--from", from, "--to", to, "--out", out.path() + "/kept", "--channels", "0"},
         1,
         "exists (use --overwrite)"},
        {"no such channel",
         {bankRoot(), "--from", from, "--to", to, "--out", base(), "--channels", "5"},
         1,
         "none of the channels exists"},
        {"bad time", {bankRoot(), "--from", "noon", "--to", to, "--out", base()}, 2, "a time is"},
        {"missing --out",
         {bankRoot(), "--from", from, "--to", to},
         2,
         "needs --from, --to and --out"},
        {"bad subtitle word",
         {bankRoot(), "--from", from, "--to", to, "--out", base(), "--subtitles", "colour"},
         2,
         "--subtitles"},
        {"not media", {out.path(), "--from", from, "--to", to, "--out", base()}, 1, out.path()},
    };
    // Every refusal leaves stdout empty. Argument errors exit 2 and refusals about the media or
    // outputs exit 1.
    for (const Case& c : cases) {
        const ToolResult r = tool(QStringList{"export"} + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << c.name;
    }
    // No refused export may leave a file behind, and the existing file stays.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"kept-0.mkv"});
}

TEST_F(MediaTools, TelemetryOfABankAsCsvGpxAndJson) {
    const ToolResult csv = tool({"telemetry", bankRoot(), "--entry", "0"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    const QStringList lines = csv.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // Thirteen columns; gps and gsensor rows share the header.
    EXPECT_EQ(lines[0], "kind,time,status,latitude,longitude,course,speed_kmh,sample_seconds,x,y,z,"
                        "utc,utc_source");
    // Exactly three gps rows, one per second of the 3 s bank, each with status A and a latitude
    // starting at 37.
    EXPECT_EQ(lines.filter(QRegularExpression("^gps,2026-12-12 15:30:0[0-2]\\.000,A,37\\.")).size(),
              3);
    EXPECT_GT(lines.filter(QRegularExpression("^gsensor,")).size(), 0);

    const ToolResult gpx = tool({"telemetry", bankRoot(), "--entry", "0", "--format", "gpx"});
    ASSERT_EQ(gpx.exitCode, 0);
    QXmlStreamReader xml(gpx.out);
    int points = 0;
    QString firstTime;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("gpx")) {
            EXPECT_EQ(xml.attributes().value("version"), QLatin1String("1.1"));
        }
        if (xml.name() == QLatin1String("trkpt")) {
            ++points;
            EXPECT_NEAR(xml.attributes().value("lat").toDouble(), 37.5, 0.3);
            EXPECT_NEAR(xml.attributes().value("lon").toDouble(), 127.0, 0.3);
        }
        // Only the first time element is kept; readElementText consumes it.
        if (xml.name() == QLatin1String("time") && firstTime.isEmpty())
            firstTime = xml.readElementText();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(points, 3);
    // GPX times are written in UTC with a Z suffix, converted from the local start time.
    EXPECT_EQ(firstTime, "2026-12-12T06:30:00.000Z"); // UTC

    const ToolResult json = tool({"telemetry", bankRoot(), "--entry", "0", "--format", "json"});
    const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(o.value("gps").toArray().size(), 3);
    // One G-sensor record every 10 frames, 10 samples each.
    EXPECT_EQ(o.value("gsensor").toArray().size(), 90);
}

TEST_F(MediaTools, TelemetryOfARecordingIsInDegreesAndKmh) {
    const ToolResult r = tool({"telemetry", recordingRoot(), "--entry", "0", "--format", "json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray gps = QJsonDocument::fromJson(r.out.toUtf8()).object().value("gps").toArray();
    // One fix per second of the 3 s recording.
    ASSERT_EQ(gps.size(), 3);
    for (const QJsonValue& v : gps) {
        const QJsonObject fix = v.toObject();
        // About 37.5 degrees means the value was converted to degrees, not left in the ddmm.mmmm
        // form, which would read near 3730.
        EXPECT_NEAR(fix.value("latitude").toDouble(), 37.5, 0.3); // not ddmm.mmmm
        EXPECT_NEAR(fix.value("longitude").toDouble(), 127.0, 0.3);
        // A cap that a value still in knots or in raw form would be likely to break.
        EXPECT_LT(fix.value("speedKmh").toInt(), 200);
    }
}

TEST_F(MediaTools, RecordsForwardAndBackward) {
    const ToolResult forward = tool({"records", bankRoot(), "--entry", "0", "--json"});
    ASSERT_EQ(forward.exitCode, 0) << forward.err.toStdString();
    const QJsonArray records =
        QJsonDocument::fromJson(forward.out.toUtf8()).object().value("records").toArray();
    // Every planned record but the end record.
    ASSERT_EQ(size_t(records.size()), bankPlan_ - 1);
    const QJsonObject first = records.first().toObject();
    EXPECT_EQ(first.value("type"), "video");
    EXPECT_EQ(first.value("channel"), 0);
    EXPECT_EQ(first.value("frameIndex"), 0);
    EXPECT_EQ(first.value("time"), "2026-12-12 15:30:00.000000");
    EXPECT_GT(first.value("payloadLength").toInt(), 0);

    const ToolResult backward =
        tool({"records", bankRoot(), "--entry", "0", "--backward", "--json"});
    ASSERT_EQ(backward.exitCode, 0) << backward.err.toStdString();
    const QJsonArray back =
        QJsonDocument::fromJson(backward.out.toUtf8()).object().value("records").toArray();
    ASSERT_FALSE(back.isEmpty());
    // Newest group of pictures first.
    EXPECT_GT(back.first().toObject().value("seconds").toInt(), first.value("seconds").toInt());

    const ToolResult table = tool({"records", bankRoot(), "--entry", "0"});
    // The table has one heading line plus one line per record.
    EXPECT_EQ(table.out.split('\n', Qt::SkipEmptyParts).size(), records.size() + 1);

    const ToolResult missing = tool({"records", bankRoot(), "--entry", "9"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("entry 9 does not exist")) << missing.err.toStdString();
    // Without --entry the call is an argument error, exit 2.
    EXPECT_EQ(tool({"records", bankRoot()}).exitCode, 2);
}

} // namespace
