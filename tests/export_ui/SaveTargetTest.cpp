/*
 * Tests the checks that decide whether an export can be saved under a chosen folder and file name.
 * checkSaveName sorts a name into one SaveTargetProblem, given the byte length of a suffix added
 * later. checkSaveFolder sorts the destination directory the same way. checkSaveTarget combines
 * the two and tests the folder first. saveTargetMessage turns a problem into text that names the
 * offending character or path.
 */
#include "SaveTarget.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvex {
namespace {

// Each row expects exactly one problem, so any name that trips two checks shows which check takes
// priority. Examples are "clip..old", which is refused for the dot pair although it has no
// separator, and "/etc/passwd", which reports Separator.
TEST(SaveTarget, NamesThatWouldLeaveTheFolderOrCannotBeTypedAreRefused) {
    struct Case {
        QString name;
        SaveTargetProblem expected;
    };
    const Case cases[] = {
        {"20261212_153000", SaveTargetProblem::None},
        {"Trip to Busan (front) #2", SaveTargetProblem::None},
        {QString::fromUtf8("사고_기록"), SaveTargetProblem::None},
        {"", SaveTargetProblem::EmptyName},
        {"   ", SaveTargetProblem::EmptyName},
        {"a/b", SaveTargetProblem::Separator},
        {"/etc/passwd", SaveTargetProblem::Separator},
        {"..", SaveTargetProblem::ParentReference},
        {"clip..old", SaveTargetProblem::ParentReference},
        {"tab\there", SaveTargetProblem::ControlCharacter},
        {"line\nbreak", SaveTargetProblem::ControlCharacter},
        {QString("nul") + QChar(0) + "x", SaveTargetProblem::ControlCharacter},
        {QString("del") + QChar(0x7f), SaveTargetProblem::ControlCharacter},
        {QString(249, 'a'), SaveTargetProblem::None}, // 249 + "-8.mkv" = 255 bytes
        {QString(250, 'a'), SaveTargetProblem::TooLong},
        // Multi-byte letters count by their bytes: 84 x 3 bytes + 6 > 255.
        {QString(84, QChar(0xAC00)), SaveTargetProblem::TooLong},
    };
    for (const Case& c : cases) {
        // Failures are labelled with the case name, which may hold tabs, newlines or a NUL.
        SCOPED_TRACE(c.name.toStdString());
        // The suffix length 6 leaves 255 - 6 = 249 UTF-8 bytes for the name itself. So 249 ASCII
        // letters pass, 250 fail, and 84 three-byte letters (252 bytes) fail.
        EXPECT_EQ(checkSaveName(c.name, 6), c.expected);
        if (c.expected != SaveTargetProblem::None) {
            // Every refused case must have non-empty text, so a problem value added without a
            // message fails here.
            EXPECT_FALSE(saveTargetMessage(c.expected, "/tmp").isEmpty());
        }
    }
    // The separator message quotes the slash itself in double quotes.
    EXPECT_TRUE(saveTargetMessage(SaveTargetProblem::Separator, "/tmp").contains("\"/\""));
}

TEST(SaveTarget, TheFolderMustExistAndTakeFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(checkSaveFolder(dir.path()), SaveTargetProblem::None);
    EXPECT_EQ(checkSaveFolder(""), SaveTargetProblem::NoFolder);
    EXPECT_EQ(checkSaveFolder(dir.path() + "/missing"), SaveTargetProblem::NoFolder);
    QFile plain(dir.path() + "/file");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    // An existing regular file at the path counts as NoFolder, not as a separate problem.
    EXPECT_EQ(checkSaveFolder(plain.fileName()), SaveTargetProblem::NoFolder);
    const QString locked = dir.path() + "/locked";
    ASSERT_TRUE(QDir().mkdir(locked));
    // Leaves only read and search permission for the owner, so creating files inside should fail
    // for an ordinary user.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    if (!QFileInfo(locked).isWritable()) { // root writes anywhere
        EXPECT_EQ(checkSaveFolder(locked), SaveTargetProblem::FolderNotWritable);
    }
    // The NoFolder message includes the path it was given.
    EXPECT_TRUE(saveTargetMessage(SaveTargetProblem::NoFolder, dir.path() + "/missing")
                    .contains("/missing"));
    // The folder is checked before the name.
    EXPECT_EQ(checkSaveTarget(dir.path() + "/missing", "a/b", 6), SaveTargetProblem::NoFolder);
    // Once the folder passes, the name's own problem is reported.
    EXPECT_EQ(checkSaveTarget(dir.path(), "a/b", 6), SaveTargetProblem::Separator);
}

} // namespace
} // namespace korvex
