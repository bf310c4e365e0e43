// korvex-tool catalogue as a script would run it: exit codes, stderr, and the JSON contract.
#include "Forge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Lets gtest print QString values in failure messages as readable text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << s.toStdString();
}

namespace {

// One finished run of the tool. exitCode stays -1 until a run fills it in, and out and err hold
// the raw bytes of standard output and standard error.
struct ToolRun {
    int exitCode = -1;
    QByteArray out, err;
};

// `input`: what a pipe gives on the standard input; otherwise there is nothing (and no terminal).
ToolRun tool(const QStringList& args, const QByteArray* input = nullptr) {
    QProcess p;
    p.setProgram(KORVEX_TOOL_EXE);
    p.setArguments(args);
    // With no input, standard input is the null device. The tool then reads end-of-file at once
    // and has no terminal to prompt on.
    if (input == nullptr)
        p.setStandardInputFile(QProcess::nullDevice()); // no terminal to ask
    p.start();
    // The bytes are written only after start. Closing the write channel lets the tool see
    // end-of-file after the last line; without that, a tool reading stdin would wait until the
    // timeout.
    if (input != nullptr) {
        p.write(*input);
        p.closeWriteChannel();
    }
    // Waits up to 60 s. A timeout is recorded as a failure, but the test still goes on with
    // whatever output was collected.
    EXPECT_TRUE(p.waitForFinished(60000));
    // Both streams are read only after the process has finished, so each comes back whole in one
    // piece.
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// Runs `catalogue <args> --json` and expects exit 0 and well-formed JSON. A failure is reported
// with stderr or the raw output, and the top-level object of an unparsable document comes back
// empty, so the later checks fail too.
QJsonObject catalogueJson(const QStringList& args) {
    const ToolRun run = tool(QStringList{"catalogue"} + args + QStringList{"--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(run.out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
    return doc.object();
}

// Checks only that each key is present, not its value. Each missing key is reported by its name.
void expectKeys(const QJsonObject& o, const QStringList& keys) {
    for (const QString& k : keys)
        EXPECT_TRUE(o.contains(k)) << k.toStdString();
}

// Keys every catalogue entry is expected to carry, whatever the media kind; each test adds the
// keys of its own kind.
const QStringList kCommonKeys = {"index",    "block",     "start", "startEpoch",
                                 "endEpoch", "eventCode", "label", "path"};

// Each test gets its own temporary directory. HOME and XDG_DOCUMENTS_DIR are set in this process,
// and the tool's child inherits them, so anything the tool derives from them falls inside that
// directory.
class CatalogueTool : public ::testing::Test {
protected:
    void SetUp() override {
        // ASSERT here stops the test before it touches paths in a directory that does not exist.
        ASSERT_TRUE(tmp.isValid());
        qputenv("HOME", tmp.path().toUtf8());
        qputenv("XDG_DOCUMENTS_DIR", (tmp.path() + "/Documents").toUtf8());
    }
    // mkpath also succeeds when the folder already exists, and its result is not checked; the
    // returned path is the same either way.
    QString dir(const QString& name) {
        QDir().mkpath(tmp.path() + "/" + name);
        return tmp.path() + "/" + name;
    }
    QTemporaryDir tmp;
};

} // namespace

// Two banks in consecutive slots of one bank card. The second starts 60 s after the first and
// carries the event flag.
TEST_F(CatalogueTool, BankCardJson) {
    using namespace korvex::forge;
    const QString root = dir("banks");
    BankCardLayout card;
    // The bank size fixes where each slot sits in the file: slot 1 is expected at offset 1 ×
    // 262144 = 262144.
    card.bankSize = 256 * 1024;
    card.channelCount = 2;
    ForgeBank a;
    a.serial = 500;
    // The start is given in local time, so the "start" string expected later is local wall time:
    // 15:20:00 plus 60 s gives 15:21:00 for the second bank.
    a.startTime =
        QDateTime(QDate(2026, 12, 12), QTime(15, 20, 0), Qt::LocalTime).toSecsSinceEpoch();
    a.durationSec = 60;
    a.framesPerChannel = 2;
    // Per-channel resolution codes. The channelSizes checked below are the pixel sizes the tool is
    // expected to report for these two codes.
    a.resolution[0] = 13;
    a.resolution[1] = 2;
    // b is a copy of a; only the slot, serial, start and event flag differ.
    ForgeBank b = a;
    b.slot = 1;
    b.serial = 501;
    b.startTime += 60;
    b.event = true;
    card.banks = {a, b};
    // writeBankCard returns 0 on success. Any other value stops the test before the tool runs.
    ASSERT_EQ(writeBankCard(root, card), 0);

    const QJsonObject o = catalogueJson({root});
    // mediaKind is 1 for bank media here and 2 for recording cards in the next test.
    EXPECT_EQ(o["mediaKind"].toInt(), 1);
    EXPECT_EQ(o["channelCount"].toInt(), 2);
    EXPECT_EQ(o["channelSizes"].toArray(),
              (QJsonArray{QJsonArray{1920, 1088}, QJsonArray{640, 480}}));
    const QJsonArray entries = o["entries"].toArray();
    ASSERT_EQ(entries.size(), 2);
    // The second entry, so its index is 1 and every field below comes from bank b.
    const QJsonObject e = entries[1].toObject();
    expectKeys(e, kCommonKeys + QStringList{"bankSerial", "slot", "channelInfo", "eventFlag",
                                            "dataLength", "bankSize", "fileOffset"});
    EXPECT_EQ(e["index"].toInt(), 1);
    // For bank media the block number is the bank's serial.
    EXPECT_EQ(e["block"].toInt(), 501);
    EXPECT_EQ(e["start"].toString(), "2026-12-12T15:21:00");
    EXPECT_EQ(e["startEpoch"].toDouble(), a.startTime + 60);
    // The end is the start plus durationSec: the first bank's start + 60 + 60.
    EXPECT_EQ(e["endEpoch"].toDouble(), a.startTime + 120);
    EXPECT_EQ(e["eventCode"].toInt(), 1);
    EXPECT_EQ(e["label"].toString(), "Event");
    // Both banks live in the same file, 00.dav, told apart only by fileOffset.
    EXPECT_EQ(e["path"].toString(), root + "/00.dav");
    EXPECT_EQ(e["bankSize"].toInt(), 256 * 1024);
    EXPECT_EQ(e["fileOffset"].toInt(), 256 * 1024);
    // A bank without the event flag gets an empty label rather than no label key.
    EXPECT_EQ(entries[0].toObject()["label"].toString(), "");
}

// Two recordings on a password-protected recording card, written out of time order and far enough
// apart in time to fall in separate blocks.
TEST_F(CatalogueTool, RecordingCardJson) {
    using namespace korvex::forge;
    const QString root = dir("recordings");
    RecordingCardLayout card;
    ForgeRecording r1;
    r1.sequence = 9;
    // No time spec is given, so this is local time, as the expected "start" string assumes.
    r1.start = QDateTime(QDate(2026, 12, 12), QTime(15, 30, 0));
    r1.flags = "EPPPI----O-";
    r1.channels = 2;
    r1.durationSec = 60;
    r1.mf2 = true;
    ForgeRecording r2 = r1;
    r2.sequence = 10;
    r2.start = r1.start.addSecs(2000); // more than 1000 s after the first ended: new block
    r2.flags = "N";
    r2.mf2 = false;
    // The recordings are written in reverse order, yet the entry with sequence 9 is expected
    // first, so the listing order does not follow the write order.
    card.recordings = {r2, r1};
    // With a configuration password set, the catalogue call below must pass it with --password.
    card.configPassword = "pin";
    ASSERT_EQ(writeRecordingCard(root, card), 0);

    const QJsonObject o = catalogueJson({root, "--password", "pin"});
    EXPECT_EQ(o["mediaKind"].toInt(), 2);
    EXPECT_EQ(o["channelCount"].toInt(), 2);
    const QJsonArray entries = o["entries"].toArray();
    ASSERT_EQ(entries.size(), 2);
    const QJsonObject e = entries[0].toObject();
    expectKeys(e, kCommonKeys +
                      QStringList{"sequence", "mf2", "flags", "durationSec", "trailerChannels"});
    EXPECT_EQ(e["sequence"].toInt(), 9);
    EXPECT_TRUE(e["mf2"].toBool());
    EXPECT_EQ(e["flags"].toString(), "EPPPI----O-");
    // The label and event code are derived from the flag string. The test pins the exact results
    // for these two flag strings: "DE(I----O-)" and 3 here, event code 0 for "N".
    EXPECT_EQ(e["label"].toString(), "DE(I----O-)");
    EXPECT_EQ(e["eventCode"].toInt(), 3);
    // Blocks count from 1. r2 starts 2000 s after r1, which is 1940 s after r1 ends (60 s long),
    // more than 1000 s, so r2 opens block 2.
    EXPECT_EQ(e["block"].toInt(), 1);
    EXPECT_EQ(e["start"].toString(), "2026-12-12T15:30:00");
    EXPECT_EQ(e["endEpoch"].toDouble() - e["startEpoch"].toDouble(), 60);
    // trailerChannels is expected to equal the channel count the recording was written with.
    EXPECT_EQ(e["trailerChannels"].toInt(), 2);
    const QJsonObject second = entries[1].toObject();
    EXPECT_EQ(second["flags"].toString(), "N");
    EXPECT_EQ(second["block"].toInt(), 2);
    EXPECT_EQ(second["eventCode"].toInt(), 0);
}

// Shows that a password-protected backup archive file and a single recording file, not just a card
// folder, can each be catalogued.
TEST_F(CatalogueTool, ArchivesAndDroppedFiles) {
    using namespace korvex::forge;
    SmbLayout smb;
    smb.bankSize = 256 * 1024;
    ForgeBank b;
    b.serial = 3;
    b.framesPerChannel = 2;
    smb.banks = {b};
    smb.password = "open sesame";
    const QString archive = tmp.path() + "/backup0.smb";
    ASSERT_EQ(writeSmartBackup(archive, smb), 0);
    const QJsonObject o = catalogueJson({archive, "--password", "open sesame"});
    // A backup archive of banks reports the bank media kind, 1.
    EXPECT_EQ(o["mediaKind"].toInt(), 1);
    EXPECT_EQ(o["entries"].toArray().size(), 1);

    const QString root = dir("card");
    RecordingCardLayout card;
    ForgeRecording r;
    card.recordings = {r};
    ASSERT_EQ(writeRecordingCard(root, card), 0);
    // The single file sits in the card's record subfolder, under the name recordingFileName gives
    // for r.
    const QJsonObject one = catalogueJson({root + "/record/" + recordingFileName(r)});
    EXPECT_EQ(one["mediaKind"].toInt(), 2);
    EXPECT_EQ(one["entries"].toArray().size(), 1);
}

// Every refusal leaves stdout empty and writes exactly one stderr line that starts with the tool's
// prefix. Media and password problems exit 1; conflicting options, unknown options or commands and
// a stdin with no password line exit 2.
TEST_F(CatalogueTool, RefusalsExitNonZeroWithOneLine) {
    using namespace korvex::forge;
    SmbLayout smb;
    smb.bankSize = 256 * 1024;
    ForgeBank b;
    b.framesPerChannel = 2;
    smb.banks = {b};
    smb.password = "right";
    const QString archive = tmp.path() + "/locked.smb";
    ASSERT_EQ(writeSmartBackup(archive, smb), 0);

    // One command line, the exit status it must give, and a phrase its single error line must
    // contain.
    struct Case {
        QStringList args;
        int exitCode;
        const char* says;
    } cases[] = {
        {{"catalogue", dir("empty")}, 1, "no recorder media in this folder"},
        {{"catalogue", tmp.path() + "/absent"}, 1, "no such file or folder"},
        {{"catalogue", archive, "--password", "wrong"}, 1, "password refused"},
        // No terminal and no --password: say what is needed and how to give it.
        {{"catalogue", archive}, 1, "give it with --password TEXT, or with --password-stdin"},
        {{"records", archive, "--entry", "0"}, 1, "with --password-stdin to read it from a pipe"},
        {{"catalogue", archive, "--password-stdin", "--password", "x"}, 2, "not both"},
        {{"catalogue", archive, "--password-stdin"}, 2, "holds no password line"},
        {{"catalogue", "--bogus"}, 2, "unknown option --bogus"},
        {{"frobnicate"}, 2, "unknown command frobnicate"},
    };
    for (const auto& c : cases) {
        // Adds the command line to every failure in this iteration, so the failing case can be
        // named.
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolRun run = tool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.out.isEmpty());
        // trimmed drops the final newline, so a one-line message splits into one element. An empty
        // stderr also gives one (empty) element, which the prefix check then rejects.
        const QList<QByteArray> lines = run.err.trimmed().split('\n');
        // ASSERT inside the loop ends the whole test at the first case that prints more than one
        // line.
        ASSERT_EQ(lines.size(), 1) << run.err.toStdString();
        EXPECT_TRUE(lines[0].startsWith("korvex-tool: "));
        EXPECT_TRUE(lines[0].contains(c.says)) << lines[0].toStdString();
    }
}

TEST_F(CatalogueTool, APasswordComesThroughAPipe) {
    using namespace korvex::forge;
    SmbLayout smb;
    smb.bankSize = 256 * 1024;
    ForgeBank b;
    b.framesPerChannel = 2;
    smb.banks = {b};
    smb.password = "right";
    const QString archive = tmp.path() + "/locked.smb";
    ASSERT_EQ(writeSmartBackup(archive, smb), 0);

    // Both LF and CRLF line ends must be stripped from the piped password; a wrong password still
    // exits 1.
    const QByteArray right = "right\n", rightCrLf = "right\r\n", wrong = "wrong\n";
    const ToolRun opened = tool({"catalogue", archive, "--password-stdin"}, &right);
    EXPECT_EQ(opened.exitCode, 0) << opened.err.toStdString();
    // A non-empty stdout shows that the catalogue was actually listed, not just that the exit
    // status was 0.
    EXPECT_FALSE(opened.out.isEmpty());
    EXPECT_EQ(tool({"catalogue", archive, "--password-stdin"}, &rightCrLf).exitCode, 0);
    const ToolRun refused = tool({"catalogue", archive, "--password-stdin"}, &wrong);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("password refused")) << refused.err.toStdString();
}

// A configuration whose digest does not match must not skip the password check. Without the right
// password nothing is listed, and with it the card opens.
TEST_F(CatalogueTool, AConfigurationThatFailsItsDigestStillAsksForItsPassword) {
    using namespace korvex::forge;
    RecordingCardLayout card;
    card.configPassword = "4321";
    card.badConfigDigest = true; // one digit of the digest changed
    ForgeRecording r;
    r.durationSec = 2;
    card.recordings = {r};
    const QString root = dir("tampered");
    ASSERT_EQ(writeRecordingCard(root, card), 0);

    // No password and no terminal: exit 1 with a message that the card is protected, not an error
    // about the damaged digest.
    const ToolRun closed = tool({"catalogue", root});
    EXPECT_EQ(closed.exitCode, 1);
    EXPECT_TRUE(closed.out.isEmpty()) << "nothing of the card is listed";
    EXPECT_TRUE(closed.err.contains("protected by a password")) << closed.err.toStdString();
    // A wrong password is refused even though the digest check already failed.
    EXPECT_EQ(tool({"catalogue", root, "--password", "1234"}).exitCode, 1);
    const ToolRun opened = tool({"catalogue", root, "--password", "4321"});
    EXPECT_EQ(opened.exitCode, 0) << opened.err.toStdString();
    // The plain-text listing (no --json) is expected to show the recording's file name.
    EXPECT_TRUE(opened.out.contains("REC_")) << opened.out.toStdString();
}

// Both container kinds must be read when the recording's full path is longer than 256 bytes.
TEST_F(CatalogueTool, RecordingsDeepInTheFileSystemAreRead) {
    using namespace korvex::forge;
    // A card copied deep into an archive folder: the recordings' paths run past 256 bytes.
    QString root = dir("deep");
    // Appends folder segments until the UTF-8 root is at least 300 bytes, so every file below it
    // is longer still.
    while (root.toUtf8().size() < 300)
        root += "/evidence-folder-of-case-2026-000123";
    ASSERT_TRUE(QDir().mkpath(root));
    // false writes an MP4 recording and true an MF2 one, as the trace names show.
    for (const bool mf2 : {false, true}) {
        SCOPED_TRACE(mf2 ? "MF2" : "MP4");
        const QString card = root + (mf2 ? "/mf2" : "/mp4");
        RecordingCardLayout layout;
        ForgeRecording r;
        r.mf2 = mf2;
        r.durationSec = 2;
        // A real encoded body gives the records command something to list.
        r.body = encodedBodyWriter();
        r.pictures = {QSize(64, 48)};
        layout.recordings = {r};
        ASSERT_EQ(writeRecordingCard(card, layout), 0);
        // Guards the premise: if the written file's path were shorter than 256 bytes, the test
        // would prove nothing.
        ASSERT_GE(
            QDir(card + "/record").entryInfoList(QDir::Files).first().filePath().toUtf8().size(),
            256);

        // More than 10 output lines and a silent stderr show that the records were read without a
        // warning.
        const ToolRun records = tool({"records", card, "--entry", "0"});
        EXPECT_EQ(records.exitCode, 0) << records.err.toStdString();
        EXPECT_TRUE(records.err.isEmpty()) << records.err.toStdString();
        EXPECT_GT(records.out.count('\n'), 10) << records.out.toStdString();
    }
}

// A recording file cut to half its size must be listed as damaged, both from the card folder and
// as a single file.
TEST_F(CatalogueTool, ACutShortRecordingIsListedAsDamaged) {
    using namespace korvex::forge;
    RecordingCardLayout layout;
    ForgeRecording r;
    r.durationSec = 2;
    r.body = encodedBodyWriter();
    r.pictures = {QSize(64, 48)};
    layout.recordings = {r};
    const QString card = dir("cut");
    ASSERT_EQ(writeRecordingCard(card, layout), 0);
    const QString file = card + "/record/" + recordingFileName(r);
    ASSERT_TRUE(QFile::resize(file, QFileInfo(file).size() / 2)); // a card pulled out

    // The same checks run for the card folder and for the file itself.
    for (const QString& path : {card, file}) {
        SCOPED_TRACE(path.toStdString());
        const ToolRun listed = tool({"catalogue", path});
        EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
        // The text listing marks the damage in brackets, and the JSON carries it as "damage":
        // "cutShort".
        EXPECT_TRUE(listed.out.contains("[damaged: cut short")) << listed.out.toStdString();
        const QJsonArray entries = catalogueJson({path}).value("entries").toArray();
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0].toObject().value("damage").toString(), "cutShort");
    }
    // The container's index was in the lost half: nothing plays, and the tool says why.
    const ToolRun records = tool({"records", file, "--entry", "0"});
    // Exit 1 with a message that names the damage, not one that calls the file something other
    // than a recording.
    EXPECT_EQ(records.exitCode, 1);
    EXPECT_TRUE(records.err.contains("is damaged (cut short)")) << records.err.toStdString();
    EXPECT_FALSE(records.err.contains("not a recording")) << records.err.toStdString();
}
