// korvex-tool export and telemetry as scripts and users meet them: times that are UTC whatever
// the computer's zone, files that are whole or absent, failures and gaps said in words with an
// exit status that tells them apart.
#include "Forge.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// The process environment, passed to posix_spawn so the spawned tool inherits this test's
// variables.
extern char** environ;

namespace {

using namespace korvex::forge;

// exitCode is -1 when the program crashed or was killed, so it never matches an expected status.
struct ToolResult {
    int exitCode = -1;
    QString out, err;
};

// Runs a program to its end, with TZ set to `zone` when given.
ToolResult run(const QString& program, const QStringList& args, const QString& zone = {}) {
    // stdin is the null device so no prompt can block. TZ is overridden only when a zone is given;
    // otherwise the child inherits this process's environment unchanged.
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    if (!zone.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TZ", zone);
        p.setProcessEnvironment(env);
    }
    p.start();
    // Up to 300 s for a run; a timeout is reported with the program's name.
    EXPECT_TRUE(p.waitForFinished(300000)) << program.toStdString();
    // An abnormal exit maps to -1 instead of QProcess's exit code, which would be meaningless
    // after a crash.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Runs the tool built for these tests, with an optional TZ for the child.
ToolResult tool(const QStringList& args, const QString& zone = {}) {
    return run(KORVEX_TOOL_EXE, args, zone);
}

// Runs ffprobe from PATH with JSON output and only error-level messages. Output that does not
// parse yields an empty object.
QJsonObject ffprobeJson(const QStringList& args) {
    const ToolResult r = run("ffprobe", QStringList{"-v", "error", "-of", "json"} + args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

// Returns an empty string when the format, its tags or the tag is absent, because each missing
// level converts to an empty object or string.
QString formatTag(const QString& file, const QString& tag) {
    return ffprobeJson({"-show_format", file})
        .value("format")
        .toObject()
        .value("tags")
        .toObject()
        .value(tag)
        .toString();
}

// ffmpeg reads the whole file without a complaint.
QString decodeErrors(const QString& file) {
    // An empty result means a clean decode. Any error-level message, or a failed run prefixed with
    // "ffmpeg failed: ", comes back as text, so comparing with "" shows what went wrong.
    const ToolResult r = run("ffmpeg", {"-v", "error", "-i", file, "-f", "null", "-"});
    return r.exitCode == 0 ? r.err.trimmed() : QStringLiteral("ffmpeg failed: ") + r.err;
}

// Video packets ffprobe reads from a file; -1 when it cannot read the file.
int videoPackets(const QString& file) {
    // -count_packets fills nb_read_packets, which ffprobe writes as a string; only the first video
    // stream is counted.
    const QJsonObject doc = ffprobeJson({"-count_packets", "-show_streams", file});
    for (const QJsonValue& s : doc.value("streams").toArray())
        if (s.toObject().value("codec_type") == "video")
            return s.toObject().value("nb_read_packets").toString().toInt();
    return -1;
}

// Files in `dir`, hidden ones (an export's unfinished files) included.
QStringList filesIn(const QString& dir) {
    // QDir::Hidden makes dot-prefixed unfinished files count; directories are excluded and names
    // are sorted.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// 2026-12-12 15:30:00 on the recorder's clock, 06:30:00 UTC for a recorder set to GMT +09:00.
const QDateTime kWallStart(QDate(2026, 12, 12), QTime(15, 30, 0), Qt::LocalTime);
// The card's zone code for the setting the tests expect to see labelled "GMT +09:00". The same
// code goes into the recording card's configuration block and the bank card's settings block.
constexpr int kGmtPlus9 = 36;
// Byte offset in the configuration block where the zone code is written as a 32-bit integer.
constexpr int kConfigGmtOffset = 1720;
// Byte offset in the bank settings block where the zone code is written as a single byte.
constexpr int kSettingsGmtOffset = 28;

// A configuration block of all zeros except the zone code, copied in host byte order.
QByteArray configBlockWithGmt(int code) {
    QByteArray block(kConfigBlockSize, '\0');
    const int32_t value = code;
    std::memcpy(block.data() + kConfigGmtOffset, &value, sizeof value);
    return block;
}

// The four cards are built once for the whole suite in a shared directory and used as inputs by
// every test. Each test also gets a fresh output directory, so exports never meet each other's
// files.
class ExportTool : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tmp_ = new QTemporaryDir;
        ASSERT_TRUE(tmp_->isValid());
        // A recorder set to GMT +09:00: one 3-second MP4 recording named 15:30:00.
        RecordingCardLayout zoned;
        // A configuration block that carries only the zone setting.
        zoned.configBlock = configBlockWithGmt(kGmtPlus9);
        ForgeRecording r;
        r.start = kWallStart;
        r.channels = 1;
        r.pictures = {QSize(320, 240)};
        r.durationSec = 3;
        r.body = encodedBodyWriter();
        zoned.recordings.push_back(r);
        ASSERT_EQ(writeRecordingCard(zonedRoot(), zoned), 0);
        // The same without any setting on the card.
        RecordingCardLayout plain = zoned;
        plain.configBlock.clear();
        ASSERT_EQ(writeRecordingCard(plainRoot(), plain), 0);

        // Bank media, stamped in UTC, with a settings block saying GMT +09:00.
        BankCardLayout bank;
        bank.channelCount = 2;
        // 8 MiB banks hold the 90 encoded pictures per channel.
        bank.bankSize = 8 * 1024 * 1024;
        bank.payloads = encodedPayloadSource();
        // A settings block of 431 zero bytes except for the zone byte.
        bank.settingsBlock = QByteArray(431, '\0');
        bank.settingsBlock[kSettingsGmtOffset] = char(kGmtPlus9);
        ForgeBank b;
        b.serial = 7;
        b.startTime = int32_t(kWallStart.toSecsSinceEpoch());
        b.durationSec = 3;
        b.channels = 2;
        // 90 frames in 3 s is 30 pictures per second per channel.
        b.framesPerChannel = 90;
        b.resolution[0] = b.resolution[1] = 2;
        bank.banks.push_back(b);
        ASSERT_EQ(writeBankCard(bankRoot(), bank), 0);

        // Long enough to be caught in the middle: four channels of three minutes (placeholder
        // pictures: the muxer does not look inside them).
        BankCardLayout big;
        // With eight slots per file, all six banks fit in the first file.
        big.channelCount = 4;
        big.bankSize = 8 * 1024 * 1024;
        big.slotsPerFile = 8;
        big.payloads = placeholderPayloadSource();
        for (int i = 0; i < 6; ++i) {
            ForgeBank g;
            g.slot = i;
            g.serial = uint32_t(10 + i);
            // Each bank starts 30 s after the one before it, so the six banks cover three minutes
            // without a hole from the start time on.
            g.startTime = int32_t(kWallStart.toSecsSinceEpoch() + 30 * i);
            g.durationSec = 30;
            g.channels = 4;
            // 900 frames in 30 s is 30 per second, which the whole-minute packet count relies on:
            // 60 × 30 = 1800.
            g.framesPerChannel = 900;
            for (int c = 0; c < 4; ++c)
                g.resolution[c] = 14;
            big.banks.push_back(g);
        }
        ASSERT_EQ(writeBankCard(bigRoot(), big), 0);
    }
    // Deleting the QTemporaryDir removes the shared cards with it.
    static void TearDownTestSuite() { delete tmp_; }

    static QString zonedRoot() { return tmp_->path() + "/zoned"; }
    static QString plainRoot() { return tmp_->path() + "/plain"; }
    static QString bankRoot() { return tmp_->path() + "/bank"; }
    static QString bigRoot() { return tmp_->path() + "/big"; }

    void SetUp() override { ASSERT_TRUE(out.isValid()); }
    // The output base; the tool adds "-<channel>.mkv" to it for each exported channel.
    QString base(const QString& name = "clip") const { return out.path() + "/" + name; }

    static QTemporaryDir* tmp_;
    QTemporaryDir out;
};

// Set by SetUpTestSuite before any test of the suite runs.
QTemporaryDir* ExportTool::tmp_ = nullptr;

// A two-second window inside the three-second recordings, in the recorder's wall-clock time.
const QString kFrom = "2026-12-12 15:30:00";
const QString kTo = "2026-12-12 15:30:02";

// ---- UTC whatever the computer's zone ----

struct ZoneCase {
    const char* name;
    // A pointer to one of the fixture's static root accessors, so the cases can form a constant
    // array.
    QString (*root)();
    QString expectedUtc;    // first fix
    QString expectedSource; // pattern of the words the outputs use
};

// The same telemetry must come out whatever zone the computer is in. That holds for a recording
// card that states its zone and for bank media whose settings block states it.
TEST_F(ExportTool, TelemetryTimesAreUtcWhateverTheComputersZone) {
    const ZoneCase cases[] = {
        // A fix with a time of its own says "GPS"; else the recorder's clock in the card's zone.
        {"recording, card set to GMT +09:00", &ExportTool::zonedRoot, "2026-12-12T06:30:00.000Z",
         "GPS|recorder clock in card setting GMT \\+09:00"},
        {"bank media, stamped in UTC", &ExportTool::bankRoot, "2026-12-12T06:30:00.000Z",
         "GPS|recorder clock in card setting GMT \\+09:00"},
    };
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(c.name);
        QString gpxSeen;
        // Three computer zones, each a whole number of hours apart from the others, must all give
        // identical output.
        for (const QString zone : {"Asia/Seoul", "America/New_York", "UTC"}) {
            SCOPED_TRACE(zone.toStdString());
            const ToolResult gpx =
                tool({"telemetry", c.root(), "--entry", "0", "--format", "gpx"}, zone);
            ASSERT_EQ(gpx.exitCode, 0) << gpx.err.toStdString();
            // Takes the first <time> element, the first GPS point.
            const QRegularExpression time("<time>([^<]+)</time>");
            EXPECT_EQ(time.match(gpx.out).captured(1), c.expectedUtc);
            // The pattern is anchored so that the whole time-source text must be one of the listed
            // alternatives.
            const QRegularExpression source("^(" + c.expectedSource + ")$");
            const QRegularExpression desc("; time from ([^<]+)</desc>");
            EXPECT_TRUE(source.match(desc.match(gpx.out).captured(1)).hasMatch())
                << gpx.out.toStdString();
            // The first zone's GPX is the reference; each later zone must reproduce it byte for
            // byte.
            if (gpxSeen.isEmpty())
                gpxSeen = gpx.out;
            EXPECT_EQ(gpx.out, gpxSeen); // the same file, byte for byte

            const ToolResult json =
                tool({"telemetry", c.root(), "--entry", "0", "--format", "json"}, zone);
            const QJsonObject doc = QJsonDocument::fromJson(json.out.toUtf8()).object();
            // The first GPS point in the JSON must agree with the GPX on its time and time source.
            const QJsonObject fix = doc.value("gps").toArray().first().toObject();
            EXPECT_EQ(fix.value("utc").toString(), c.expectedUtc);
            EXPECT_TRUE(source.match(fix.value("utcSource").toString()).hasMatch())
                << fix.value("utcSource").toString().toStdString();
            // epochMs is read through QVariant as a 64-bit integer and compared with the expected
            // UTC text parsed with milliseconds.
            EXPECT_EQ(fix.value("epochMs").toVariant().toLongLong(),
                      QDateTime::fromString(c.expectedUtc, Qt::ISODateWithMs).toMSecsSinceEpoch());
            EXPECT_EQ(doc.value("timeZone").toObject().value("label").toString(), "GMT +09:00");

            // Without --format the output is CSV: a header line, then one line per point.
            const ToolResult csv = tool({"telemetry", c.root(), "--entry", "0"}, zone);
            const QStringList lines = csv.out.split('\n', Qt::SkipEmptyParts);
            ASSERT_GE(lines.size(), 2);
            EXPECT_TRUE(lines[0].endsWith(",utc,utc_source")) << lines[0].toStdString();
            const QStringList fields = lines[1].split(',');
            // 13 columns; the last two, at indices 11 and 12, are the UTC time and its source.
            ASSERT_EQ(fields.size(), 13) << lines[1].toStdString();
            EXPECT_EQ(fields[11], c.expectedUtc);
            EXPECT_TRUE(source.match(fields[12]).hasMatch()) << lines[1].toStdString();
        }
    }
}

// With no zone on the card, the computer's zone from TZ is used and named. 15:30 in Seoul is 06:30
// UTC, and the JSON records the zone's source as "computer".
TEST_F(ExportTool, WithoutACardSettingTheComputersZoneIsNamed) {
    const ToolResult r =
        tool({"telemetry", plainRoot(), "--entry", "0", "--format", "json"}, "Asia/Seoul");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(r.out.toUtf8()).object();
    const QJsonObject fix = doc.value("gps").toArray().first().toObject();
    EXPECT_EQ(fix.value("utc").toString(), "2026-12-12T06:30:00.000Z");
    EXPECT_EQ(fix.value("utcSource").toString(), "recorder clock in computer's zone Asia/Seoul");
    EXPECT_EQ(doc.value("timeZone").toObject().value("source").toString(), "computer");
}

// The Matroska creation_time is the start in UTC whatever the computer's zone, and the title names
// the source file or bank and the channel.
TEST_F(ExportTool, MatroskaCarriesTheRecordingsStartInUtcAndNamesTheEntry) {
    for (const QString zone : {"Asia/Seoul", "America/New_York"}) {
        SCOPED_TRACE(zone.toStdString());
        // A fresh directory for each zone, so the second run does not meet the first run's output.
        QTemporaryDir dir;
        const QString b = dir.path() + "/clip";
        const ToolResult r = tool({"export", zonedRoot(), "--from", "2026-12-12 15:30:00", "--to",
                                   "2026-12-12 15:30:02", "--out", b},
                                  zone);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(formatTag(b + "-0.mkv", "creation_time"), "2026-12-12T06:30:00.000000Z");
        EXPECT_EQ(formatTag(b + "-0.mkv", "title"),
                  "REC_0000001_20261212-153000_NDPP-------.mp4, channel 0");
    }
    // --channels 1 exports only channel 1. Its title names the bank serial, the file and the slot.
    const ToolResult bank = tool(
        {"export", bankRoot(), "--from", kFrom, "--to", kTo, "--out", base(), "--channels", "1"});
    ASSERT_EQ(bank.exitCode, 0) << bank.err.toStdString();
    EXPECT_EQ(formatTag(base() + "-1.mkv", "creation_time"), "2026-12-12T06:30:00.000000Z");
    EXPECT_EQ(formatTag(base() + "-1.mkv", "title"), "bank 7 (00.dav, slot 0), channel 1");
}

// ---- files that are whole or absent ----

TEST_F(ExportTool, LongOutputPathsWriteExactlyTheFilesReported) {
    // A base of about 300 bytes: the part that would fit a 256-byte field is the name of an
    // unrelated file, which must stay as it is.
    QString dir = out.path();
    // Adds 60-character segments until the directory reaches at least 160 characters.
    while (dir.size() < 160)
        dir += "/" + QString(60, 'd');
    ASSERT_TRUE(QDir().mkpath(dir));
    // Fills the rest with 'n' so the base is exactly 300 bytes; all characters are ASCII, so
    // characters and bytes agree.
    const QString longBase = dir + "/" + QString(300 - dir.size() - 1, 'n');
    ASSERT_EQ(longBase.toUtf8().size(), 300);
    // The base's first 255 bytes plus ".mkv". It is created beforehand with known content, so any
    // overwrite would show.
    const QString cut = longBase.left(255) + ".mkv";
    QFile unrelated(cut);
    ASSERT_TRUE(unrelated.open(QIODevice::WriteOnly));
    unrelated.write("someone else's file");
    unrelated.close();

    const ToolResult r =
        tool({"export", bankRoot(), "--from", kFrom, "--to", kTo, "--out", longBase});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList reported = r.out.split('\n', Qt::SkipEmptyParts);
    // Standard output lists exactly the two files written, one per channel of the two-channel bank
    // card, under their full names.
    EXPECT_EQ(reported, (QStringList{longBase + "-0.mkv", longBase + "-1.mkv"}));
    for (const QString& file : reported)
        EXPECT_EQ(decodeErrors(file).toStdString(), "") << file.size();
    ASSERT_TRUE(unrelated.open(QIODevice::ReadOnly));
    EXPECT_EQ(unrelated.readAll(), QByteArray("someone else's file"));
    // Two exports plus the unrelated file. Hidden files are counted too, so no unfinished file may
    // be left behind.
    EXPECT_EQ(filesIn(dir).size(), 3);
}

TEST_F(ExportTool, TwoExportsToTheSameBaseNeverBothSucceed) {
    // One minute of channel 0 from the big card, the same base for both runs.
    const QStringList args{"export", bigRoot(), "--from",     kFrom, "--to", "2026-12-12 15:30:59",
                           "--out",  base(),    "--channels", "0"};
    QProcess first, second;
    // Both processes are started before either is waited on, so they run at the same time.
    for (QProcess* p : {&first, &second}) {
        p->setProgram(KORVEX_TOOL_EXE);
        p->setArguments(args);
        p->setStandardInputFile(QProcess::nullDevice());
        p->start();
    }
    ASSERT_TRUE(first.waitForFinished(300000));
    ASSERT_TRUE(second.waitForFinished(300000));
    const QList<int> codes{first.exitCode(), second.exitCode()};
    // Exactly one run succeeds and exactly one is refused with exit 1.
    EXPECT_EQ(codes.count(0), 1) << codes[0] << " " << codes[1];
    EXPECT_EQ(codes.count(1), 1) << codes[0] << " " << codes[1];
    // The refused run's stderr must name the file it found taken.
    const QString loser =
        QString::fromUtf8((codes[0] == 0 ? second : first).readAllStandardError());
    EXPECT_TRUE(loser.contains("clip-0.mkv")) << loser.toStdString();
    // Only the winner's final file remains; the loser leaves no hidden partial file.
    EXPECT_EQ(filesIn(out.path()), QStringList{"clip-0.mkv"});
    // Whole: a minute of 30 pictures a second (placeholder pictures: counted, not decoded).
    EXPECT_EQ(videoPackets(base() + "-0.mkv"), 60 * 30);
}

// Starts korvex-tool in a child of its own so that the signal it dies of can be seen.
pid_t spawnTool(const QStringList& args) {
    // bytes owns the argument strings, and argv points into them. The pointers are taken only
    // after every push_back, because a reallocation would move the QByteArrays; bytes outlives the
    // posix_spawn call.
    std::vector<QByteArray> bytes{QByteArray(KORVEX_TOOL_EXE)};
    for (const QString& a : args)
        bytes.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // All three standard streams are the null device, so the tool has no terminal and its output
    // is thrown away.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Whatever the test runner ignores or blocks, the tool starts as a terminal would start it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    // POSIX_SPAWN_SETSIGDEF gives these three signals their default action in the child, and the
    // empty mask unblocks every signal.
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&defaults, s);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // posix_spawn does no PATH search, so argv[0] must be the tool's full path.
    const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // -1 when spawning failed, otherwise the child's pid for waitpid and kill.
    return rc == 0 ? pid : -1;
}

// Waits (generously) until `done` holds, checking every few milliseconds.
template <typename Condition> bool waitFor(Condition done, int timeoutMs = 120000) {
    // Polls every 2 ms and gives up once timeoutMs (120 s by default) has passed.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(2);
    }
    return true;
}

TEST_F(ExportTool, AStopSignalRemovesTheUnfinishedFiles) {
    // Each of the three stop signals gets a fresh output directory and a fresh run.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        QTemporaryDir dir;
        // Three minutes of all four channels with audio, long enough to still be writing when the
        // signal arrives.
        const QStringList args{"export", bigRoot(),
                               "--from", kFrom,
                               "--to",   "2026-12-12 15:33:00",
                               "--out",  dir.path() + "/clip",
                               "--audio"};
        const pid_t pid = spawnTool(args);
        ASSERT_GT(pid, 0);
        int status = 0;
        bool exited = false;
        // Once the export writes its files, stop it.
        ASSERT_TRUE(waitFor([&] {
            if (waitpid(pid, &status, WNOHANG) == pid)
                exited = true;
            return exited || !filesIn(dir.path()).isEmpty();
        }));
        ASSERT_FALSE(exited) << "the export ended before it could be stopped";
        for (const QString& f : filesIn(dir.path()))
            EXPECT_TRUE(f.startsWith(".clip-")) << f.toStdString(); // not under a final name
        // The signal is sent only after the first file shows up, while that file is still under
        // its hidden name.
        ASSERT_EQ(kill(pid, sig), 0);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The tool must die of the same signal, as a program stopped at a shell would, not exit
        // with a status.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        // Every file, hidden ones included, is gone after the signal.
        EXPECT_EQ(filesIn(dir.path()), QStringList{});
        // Nothing is left to refuse a rerun.
        const ToolResult again =
            tool({"export", bigRoot(), "--from", kFrom, "--to", "2026-12-12 15:30:10", "--out",
                  dir.path() + "/clip", "--channels", "0"});
        // A rerun to the same base succeeds, so no leftover file blocks it.
        EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    }
}

TEST_F(ExportTool, AFullDiskFailsWithTheReasonAndLeavesNothing) {
    // The file-size limit stands in for a full disk: writes past it fail with EFBIG.
    const QString command =
        QStringLiteral("ulimit -f 200; exec '%1' export '%2' --from '%3' --to '%4' --out '%5' "
                       "--audio --subtitles date,speed")
            .arg(KORVEX_TOOL_EXE, bigRoot(), kFrom, "2026-12-12 15:31:00", base());
    const ToolResult r = run("/bin/sh", {"-c", command});
    // Exit 1, with the system's error text and a statement that nothing was exported.
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("File too large")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("nothing was exported")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    // The output directory is left empty, with no hidden partial files either.
    EXPECT_EQ(filesIn(out.path()), QStringList{});
}

// Interrupting the tool at its password prompt must leave terminal echo switched on again.
TEST_F(ExportTool, AStopSignalAtThePasswordPromptGivesTheTerminalItsEchoBack) {
    QTemporaryDir cardDir;
    BankCardLayout card;
    card.channelCount = 1;
    card.bankSize = 8 * 1024 * 1024;
    // A card password, so the export has to prompt for it on the terminal.
    card.password = "1234";
    card.payloads = placeholderPayloadSource();
    ForgeBank b;
    b.startTime = int32_t(kWallStart.toSecsSinceEpoch());
    b.durationSec = 1;
    b.channels = 1;
    b.framesPerChannel = 30;
    card.banks.push_back(b);
    ASSERT_EQ(writeBankCard(cardDir.path(), card), 0);

    // The tool in a terminal of its own, as a user at a shell runs it.
    const QByteArray program(KORVEX_TOOL_EXE);
    // All strings are turned into byte arrays before the fork, so the child only uses memory
    // prepared in advance.
    const QByteArray root = cardDir.path().toUtf8(), outBase = base().toUtf8();
    const QByteArray from = kFrom.toUtf8(), to = kTo.toUtf8();
    int master = -1;
    // The child gets a new pseudo-terminal as its controlling terminal and standard streams;
    // master is this side of it.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // In the child, default actions for the three signals, so SIGINT kills it as it would at a
        // shell.
        for (int s : {SIGINT, SIGTERM, SIGHUP})
            std::signal(s, SIG_DFL);
        const char* argv[] = {program.constData(), "export", root.constData(), "--from",
                              from.constData(),    "--to",   to.constData(),   "--out",
                              outBase.constData(), nullptr};
        execv(argv[0], const_cast<char* const*>(argv));
        // Reached only if execv fails; _exit skips the exit handlers and gtest state copied into
        // the forked child.
        _exit(127);
    }
    QByteArray screen;
    // Reads whatever the terminal has printed without blocking, since the poll timeout is 0. It is
    // done once the prompt text has appeared and echo is off on the terminal.
    const bool prompted = waitFor([&] {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 0) > 0) {
            char buffer[256];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0)
                screen.append(buffer, int(n));
        }
        termios t{};
        return screen.contains("Password:") && tcgetattr(master, &t) == 0 &&
               (t.c_lflag & ECHO) == 0;
    });
    EXPECT_TRUE(prompted) << screen.toStdString();
    // SIGINT arrives while the tool is waiting at the prompt with echo off.
    ASSERT_EQ(kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The tool must still die of SIGINT after putting the terminal back.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    termios after{};
    // The terminal's settings are read after the tool's death: ECHO must be set again.
    ASSERT_EQ(tcgetattr(master, &after), 0);
    EXPECT_NE(after.c_lflag & ECHO, 0u);
    close(master);
    // The export never got past the prompt, so no output file exists.
    EXPECT_EQ(filesIn(out.path()), QStringList{});
}

// ---- gaps ----

TEST_F(ExportTool, MissingPartsAreNamedAndTheExitSaysPartial) {
    // 15:30:00 to 15:30:20 over a card that holds three seconds of it.
    const ToolResult r = tool({"export", bankRoot(), "--from", kFrom, "--to", "2026-12-12 15:30:20",
                               "--out", base(), "--channels", "0"});
    // Exit 3 marks a partial export, distinct from 0 (complete) and 1 (failed).
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    // Only the channel-0 file is reported, with the part the card does hold.
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts), QStringList{base() + "-0.mkv"});
    // The gap runs from the end of the three-second recording to the requested end, given in
    // recorder wall time with its reason.
    EXPECT_TRUE(r.err.contains("gap from 2026-12-12 15:30:03 to 2026-12-12 15:30:20: no "
                               "recording on the card covers it"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("partial export")) << r.err.toStdString();
    // The partial file still decodes without an error.
    EXPECT_EQ(decodeErrors(base() + "-0.mkv").toStdString(), "");
}

} // namespace
