// The Open button's dialog takes a card folder as before, and now a recording or archive file.
#include "MediaChooser.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvex;

namespace {

// Writes a one-byte file. A failed open is reported, but the ASSERT only returns from this helper,
// not from the calling test.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write("x");
}

} // namespace

// The candidates are a folder, a recording file and an archive. notes.txt sits beside them as a
// file that is not media.
TEST(MediaChooser, AcceptsAFolderOrAMediaFile) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("card");
    const QString card = dir.path() + "/card";
    const QString recording = dir.path() + "/REC_0000001_20261212-153000_N.mp4";
    const QString archive = dir.path() + "/backup.SMB";
    touch(recording);
    touch(archive);
    touch(dir.path() + "/notes.txt");

    for (const QString& chosen : {card, recording, archive}) {
        SCOPED_TRACE(qPrintable(chosen));
        MediaChooser dialog;
        dialog.setDirectory(dir.path());
        dialog.selectFile(chosen);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // Only the recording case waits for the dialog's own Open button to become enabled, and
        // saves a screenshot for viewing by hand.
        if (chosen == recording) {
            // The dialog's own button follows the selection: open for a media file.
            auto* open =
                dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open);
            ASSERT_NE(open, nullptr);
            EXPECT_TRUE(QTest::qWaitFor([&] { return open->isEnabled(); }));
            dialog.grab().save(QDir::tempPath() + "/korvex-media-chooser.png");
        }
        // accept() is called directly, so every case is accepted whatever the button state.
        // Canonical paths make the comparison hold even if the temporary path holds a symbolic
        // link.
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        ASSERT_FALSE(dialog.selectedFiles().isEmpty());
        EXPECT_EQ(QFileInfo(dialog.selectedFiles().first()).canonicalFilePath(),
                  QFileInfo(chosen).canonicalFilePath());
    }
}

TEST(MediaChooser, MediaFileNames) {
    // Suffixes match regardless of case (MF2, smb). A name that is only "mp4" with no dot, and a
    // trailing ".part", are both rejected.
    const std::pair<const char*, bool> cases[] = {
        {"/m/REC_1.mp4", true}, {"/m/REC_1.MF2", true}, {"/m/a.smb", true},
        {"/m/a.txt", false},    {"/m/mp4", false},      {"/m/a.mp4.part", false},
    };
    for (const auto& [name, media] : cases)
        EXPECT_EQ(isMediaFileName(name), media) << name;
}
