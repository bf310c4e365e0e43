// korvex-tool backup as a user runs it: archives of chosen banks that reopen as the same
// recordings (catalogue, times, decoded pictures), password protection, and every failure a
// user can meet (existing target, missing folder, full disk, bad list) told on stderr with no
// file left behind and the card untouched.
#include "BackupCards.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, handed to posix_spawn so the spawned tool sees the same variables as
// the test.
extern char** environ;

namespace {

using namespace korvex;
using namespace korvex::test;

struct ToolResult {
    int exitCode = -1;
    QString out, err;
};

// Standard input is the null device so the tool can never wait for input. A crash or a kill gives
// exitCode -1 rather than a code that means nothing, and the wait lasts at most 300 seconds.
ToolResult runProgram(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    EXPECT_TRUE(p.waitForFinished(300000)) << program.toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

ToolResult tool(const QStringList& args) {
    return runProgram(KORVEX_TOOL_EXE, args);
}

// A null password adds no --password argument, while an empty but non-null one would add one. If
// the output is not a JSON object holding "entries", the result is an empty array.
QJsonArray catalogueEntries(const QString& path, const QString& password = QString()) {
    QStringList args{"catalogue", path, "--json"};
    if (!password.isNull())
        args << "--password" << password;
    const ToolResult r = tool(args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out.toUtf8()).object().value("entries").toArray();
}

// The decoded pictures of an entry as (time, frame index, MD5) lines.
QStringList pictures(const QString& path, int entry, const QString& password = QString()) {
    QStringList args{"frames", path, "--entry", QString::number(entry), "--json"};
    if (!password.isNull())
        args << "--password" << password;
    const ToolResult r = tool(args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Each decoded picture becomes one "sec.usec #index md5" string. Whole lists are then compared
    // in order.
    QStringList lines;
    for (const QJsonValue& v : QJsonDocument::fromJson(r.out.toUtf8()).array()) {
        const QJsonObject o = v.toObject();
        lines << QStringLiteral("%1.%2 #%3 %4")
                     .arg(o.value("sec").toDouble())
                     .arg(o.value("usec").toDouble())
                     .arg(o.value("frameIndex").toInt())
                     .arg(o.value("md5").toString());
    }
    return lines;
}

// The two cards are written once per suite into a shared temporary folder, and each test gets its
// own out_ folder. SetUp hashes every file of both cards and TearDown demands the same hashes, so
// every test also checks that the tool never writes to its source.
class BackupTool : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cardDir_ = new QTemporaryDir;
        // The bank card is written with encoded payloads so that its frames decode to pictures for
        // the frames command.
        ASSERT_EQ(writeThreeBankCard(card(), true), 0);
        ASSERT_EQ(writeRecordingCard(recordings()), 0);
    }
    static void TearDownTestSuite() {
        delete cardDir_;
        cardDir_ = nullptr;
    }
    static QString card() { return cardDir_->path() + "/card"; }
    static QString recordings() { return cardDir_->path() + "/recordings"; }

    void SetUp() override {
        ASSERT_TRUE(out_.isValid());
        cardBefore_ = folderHashes(card());
        recordingsBefore_ = folderHashes(recordings());
    }
    void TearDown() override {
        EXPECT_EQ(folderHashes(card()), cardBefore_) << "the card changed";
        EXPECT_EQ(folderHashes(recordings()), recordingsBefore_) << "the card changed";
    }
    QString out(const QString& name) const { return out_.path() + "/" + name; }

    static QTemporaryDir* cardDir_;
    QTemporaryDir out_;
    QMap<QString, QByteArray> cardBefore_, recordingsBefore_;
};

// The static member defined outside the class, null outside the suite.
QTemporaryDir* BackupTool::cardDir_ = nullptr;

TEST_F(BackupTool, ArchiveOfTwoBanksReopensAsThoseRecordings) {
    const QJsonArray source = catalogueEntries(card());
    ASSERT_EQ(source.size(), 3);

    struct Case {
        const char* name;
        QString password; // null: no password
    } cases[] = {{"plain.smb", QString()}, {"locked.smb", QString::fromUtf8("k3y-\xC3\xA9vid")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList args{"backup", card(), "--entries", "0,2", "--out", out(c.name)};
        if (!c.password.isNull())
            args << "--password" << c.password;
        const ToolResult r = tool(args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.trimmed(), out(c.name));
        // The size grows by 72 bytes plus one whole bank per chosen entry on top of 556. For two
        // entries that is 556 + 144 + 2,097,152 = 2,097,852 bytes.
        EXPECT_EQ(QFileInfo(out(c.name)).size(), 556 + 2 * 72 + 2 * qint64(kBankSize));

        const QJsonArray archived = catalogueEntries(out(c.name), c.password);
        ASSERT_EQ(archived.size(), 2);
        const int chosen[] = {0, 2};
        // Archive entry k must match source entry chosen[k]: 0 against 0 and 1 against 2.
        for (int k = 0; k < 2; ++k) {
            const QJsonObject a = archived[k].toObject();
            const QJsonObject s = source[chosen[k]].toObject();
            for (const char* key : {"startEpoch", "endEpoch", "bankSerial", "eventFlag"})
                EXPECT_EQ(a.value(key), s.value(key)) << key;
            // Banks of different lengths keep their own.
            EXPECT_EQ(a.value("dataLength"), s.value("dataLength"));
            const QStringList before = pictures(card(), chosen[k]);
            // From writeThreeBankCard, bank 0 holds 10 frames and bank 2 holds 15.
            EXPECT_EQ(before.size(), chosen[k] == 0 ? 10 : 15);
            EXPECT_EQ(pictures(out(c.name), k, c.password), before);
        }
    }
    // folderNames includes hidden names, so this also proves that no temporary file is left next
    // to the two archives.
    EXPECT_EQ(folderNames(out_.path()), (QStringList{"locked.smb", "plain.smb"}));

    // The password is asked and checked: a wrong one, or one cut short, opens nothing.
    for (const QString& wrong : {QStringLiteral("k3y-"), QStringLiteral("wrong")}) {
        const ToolResult r = tool({"catalogue", out("locked.smb"), "--password", wrong});
        EXPECT_EQ(r.exitCode, 1) << wrong.toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
}

TEST_F(BackupTool, RefusalsLeaveNothingBehind) {
    const QByteArray existing("an earlier backup the user keeps");
    {
        QFile f(out("taken.smb"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(existing);
    }
    // Exit code 1 is for a target that cannot be written or a password over the limit. Exit code 2
    // is for a malformed request: the card has entries 0 to 2 only, "x" is not a number, bank
    // media needs an .smb file, and the password may not be empty. "thirteen-byte" is 13 bytes.
    struct Case {
        const char* what;
        QStringList args;
        int exitCode;
        const char* says;
    } cases[] = {
        {"existing archive", {"--entries", "0", "--out", out("taken.smb")}, 1, "already exists"},
        {"missing folder", {"--entries", "0", "--out", out("absent/b.smb")}, 1, "does not exist"},
        {"password over 12 bytes",
         {"--entries", "0", "--out", out("p.smb"), "--password", "thirteen-byte"},
         1,
         "at most 12"},
        {"entry past the end", {"--entries", "1,3", "--out", out("e.smb")}, 2, "entry 3"},
        {"not a list", {"--entries", "1,x", "--out", out("e.smb")}, 2, "0,2,5-7"},
        {"bank media into a folder", {"--entries", "0", "--out", out_.path()}, 2, ".smb"},
        {"empty password",
         {"--entries", "0", "--out", out("ok.smb"), "--password", ""},
         2,
         "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolResult r = tool(QStringList{"backup", card()} + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // The refusals leave the user's earlier file byte for byte and add nothing next to it.
    EXPECT_EQ(folderNames(out_.path()), QStringList{"taken.smb"});
    EXPECT_EQ(fileBytes(out("taken.smb")), existing);
}

TEST_F(BackupTool, FullDiskFailsWithTheReasonAndNoArchive) {
    // A size limit of 1 MiB stops the archive inside its first bank.
    const ToolResult r =
        runProgram("bash", {"-c", "ulimit -f 1024 && exec \"$0\" \"$@\"", KORVEX_TOOL_EXE, "backup",
                            card(), "--entries", "0,2", "--out", out("full.smb")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("File too large")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("nothing was kept")) << r.err.toStdString();
    EXPECT_TRUE(folderNames(out_.path()).isEmpty())
        << folderNames(out_.path()).join(" ").toStdString();
}

// With recording media, --out is a folder and each copy keeps its file name. The tool prints one
// path per line.
TEST_F(BackupTool, RecordingCopiesAreByteIdenticalAndReplaceNothing) {
    const QJsonArray source = catalogueEntries(recordings());
    ASSERT_EQ(source.size(), 3);
    const QString a = source[0].toObject().value("path").toString();
    const QString c = source[2].toObject().value("path").toString();

    ToolResult r = tool({"backup", recordings(), "--entries", "0,2", "--out", out_.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList names{QFileInfo(a).fileName(), QFileInfo(c).fileName()};
    EXPECT_EQ(folderNames(out_.path()), names);
    EXPECT_EQ(fileBytes(out(names[0])), fileBytes(a));
    EXPECT_EQ(fileBytes(out(names[1])), fileBytes(c));
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts), (QStringList{out(names[0]), out(names[1])}));

    // Again into the same folder: the first copy exists, so nothing is written at all.
    const QByteArray changed("kept as the user left it");
    {
        QFile f(out(names[0]));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(changed);
    }
    // In the second run names[0] already exists with new bytes and names[1] is gone. The refusal
    // must come before any write, so names[1] does not reappear and names[0] keeps what the user
    // left.
    QFile::remove(out(names[1]));
    r = tool({"backup", recordings(), "--entries", "0,2", "--out", out_.path()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("already exists")) << r.err.toStdString();
    EXPECT_EQ(fileBytes(out(names[0])), changed);
    EXPECT_EQ(folderNames(out_.path()), QStringList{names[0]});

    struct Case {
        const char* what;
        QString folder;
        const char* says;
    } cases[] = {
        {"onto itself", QFileInfo(a).absolutePath(), "onto itself"},
        {"missing folder", out("absent"), "does not exist"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        r = tool({"backup", recordings(), "--entries", "0", "--out", k.folder});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(k.says)) << r.err.toStdString();
    }
    // The missing target folder is not created.
    EXPECT_FALSE(QFileInfo::exists(out("absent")));
    // A password given for recording media is a malformed request, so the exit code is 2.
    r = tool({"backup", recordings(), "--entries", "0", "--out", out_.path(), "--password", "x"});
    EXPECT_EQ(r.exitCode, 2);
}

// The tool started as a terminal starts it (stop signals at their defaults, none blocked),
// with its output thrown away; its pid, or -1.
pid_t spawnTool(const QStringList& args) {
    std::vector<QByteArray> bytes{QByteArray(KORVEX_TOOL_EXE)};
    for (const QString& a : args)
        bytes.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    // All three standard streams go to /dev/null, so the tool never blocks on a pipe nobody reads.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Ignored signals stay ignored across exec and the signal mask is inherited. Resetting SIGINT
    // to its default and clearing the mask makes the child behave the same whatever state the test
    // runner had.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting errno, and pid is valid only when it
    // returns 0.
    const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

TEST(BackupToolStop, CtrlCRemovesTheUnfinishedArchive) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Twelve banks of 8 MiB: the copy and its check take a while even on a fast machine.
    forge::BankCardLayout layout;
    // All twelve banks share one bank file (12 slots per file), 96 MiB in total.
    layout.bankSize = 8u << 20;
    layout.slotsPerFile = 12;
    for (int i = 0; i < 12; ++i) {
        forge::ForgeBank bank;
        bank.slot = i;
        bank.serial = uint32_t(i + 1);
        bank.startTime = kFirstStart + 60 * i;
        bank.framesPerChannel = 2;
        layout.banks.push_back(bank);
    }
    ASSERT_EQ(forge::writeBankCard(dir.path() + "/card", layout), 0);
    QDir().mkpath(dir.path() + "/out");
    const pid_t pid = spawnTool({"backup", dir.path() + "/card", "--entries", "0-11", "--out",
                                 dir.path() + "/out/stopped.smb"});
    ASSERT_GT(pid, 0);
    int status = 0;
    bool exited = false;
    QElapsedTimer timer;
    timer.start();
    // Once the temporary archive is there, stop the tool.
    while (!exited && folderNames(dir.path() + "/out").isEmpty() && timer.elapsed() < 120000) {
        // With WNOHANG, waitpid returns 0 while the tool runs and the pid once it has exited,
        // which also reaps it.
        exited = waitpid(pid, &status, WNOHANG) == pid;
        QThread::msleep(2);
    }
    // If the tool finished before its temporary appeared, there was nothing left to interrupt and
    // the test cannot show anything.
    ASSERT_FALSE(exited) << "the backup ended before it could be stopped";
    ASSERT_EQ(kill(pid, SIGINT), 0);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The tool must still end as killed by SIGINT, not by a normal exit, and the out folder must
    // hold no name at all, hidden ones included.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_TRUE(folderNames(dir.path() + "/out").isEmpty())
        << folderNames(dir.path() + "/out").join(' ').toStdString();
}

} // namespace
