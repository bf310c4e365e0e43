// Files an export writes are whole under their final names or not there at all.
#include "OutputFile.h"
#include "ExportChannel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvex {
namespace {

// Hidden entries are listed too, so a leftover dot-prefixed temporary shows up in every listing
// comparison.
QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QByteArray contentOf(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as a marker text, so a missing final file fails a content
    // check instead of looking empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // An ASSERT in a void helper returns only from this helper, not from the test that called it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(OutputFile, WrittenUnderAHiddenNameAndPutInPlaceOnlyWhenAsked) {
    struct Case {
        const char* name;
        bool existing; // a file is under the final name before the commit
        bool replace;  // the commit may replace it
        OutputFile::Commit result;
        QByteArray finalContent;
    };
    const Case cases[] = {
        {"free name", false, false, OutputFile::Commit::Done, "new"},
        {"taken name kept", true, false, OutputFile::Commit::Exists, "old"},
        {"taken name replaced", true, true, OutputFile::Commit::Done, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString final = dir.path() + "/clip-0.mkv";
        OutputFile file;
        ASSERT_TRUE(file.create(final)) << file.error().toStdString();
        // The temporary sits beside the final name, dot-prefixed and keeping the extension: for
        // clip-0.mkv it starts with ".clip-0." and ends with ".mkv".
        EXPECT_TRUE(file.temporaryPath().startsWith(dir.path() + "/.clip-0."));
        EXPECT_TRUE(file.temporaryPath().endsWith(".mkv"));
        EXPECT_EQ(file.temporaryBase() + ".mkv", file.temporaryPath());
        EXPECT_FALSE(QFile::exists(final));
        ASSERT_TRUE(file.writeAll("new")) << file.error().toStdString();
        // The old file appears after the write and before the commit, so commit itself must notice
        // a name taken since create.
        if (c.existing)
            writeFile(final, "old");
        EXPECT_EQ(file.commit(c.replace), c.result);
        EXPECT_EQ(contentOf(final), c.finalContent);
        // Called after commit as well; in the kept case it removes the unused temporary, so only
        // the final name is left.
        file.discard();
        EXPECT_EQ(filesIn(dir.path()), QStringList{"clip-0.mkv"}); // no temporary left
    }
}

TEST(OutputFile, TwoWritersNeverShareATemporaryAndAnUnfinishedOneLeavesNothing) {
    QTemporaryDir dir;
    const QString final = dir.path() + "/clip-0.smi";
    {
        OutputFile a, b;
        ASSERT_TRUE(a.create(final));
        ASSERT_TRUE(b.create(final));
        EXPECT_NE(a.temporaryPath(), b.temporaryPath());
        EXPECT_EQ(filesIn(dir.path()).size(), 2);
    } // neither committed
    // Both writers went out of scope without a commit, so both temporaries were removed.
    EXPECT_EQ(filesIn(dir.path()), QStringList{});

    // A final name at the file system's limit still gets a temporary (a shorter one).
    OutputFile longName;
    // 251 characters plus ".mkv" make a 255-character name; a dot prefix and a suffix would make
    // it longer, so create must shorten the temporary.
    const QString longFinal = dir.path() + "/" + QString(251, 'x') + ".mkv";
    ASSERT_TRUE(longName.create(longFinal)) << longName.error().toStdString();
    ASSERT_TRUE(longName.writeAll("x"));
    EXPECT_EQ(longName.commit(false), OutputFile::Commit::Done);
    EXPECT_TRUE(QFile::exists(longFinal));

    OutputFile missingFolder;
    // Missing folders are not created; create fails and its error carries the system's own text.
    EXPECT_FALSE(missingFolder.create(dir.path() + "/no/such/folder/clip-0.mkv"));
    EXPECT_TRUE(missingFolder.error().contains("No such file or directory"))
        << missingFolder.error().toStdString();
}

TEST(ExportChannel, ParameterSetsTooLargeForATrackAreNamed) {
    QTemporaryDir dir;
    ExportChannel channel(0);
    channel.begin(dir.path() + "/clip-0", SubtitleOptions{}, false);
    ChannelFormat format;
    format.width = 640;
    format.height = 480;
    format.videoConfig.assign(5000, 0x42);
    // The 5000 bytes of video config exceed the 4096-byte limit, so open fails and nothing under
    // the clip-0 base is left behind.
    EXPECT_FALSE(channel.open(format));
    EXPECT_EQ(channel.error().toStdString(),
              "the first key frame carries 5000 bytes of parameter sets, more than the 4096 "
              "bytes a video track holds");
    EXPECT_EQ(filesIn(dir.path()), QStringList{});
}

} // namespace
} // namespace korvex
