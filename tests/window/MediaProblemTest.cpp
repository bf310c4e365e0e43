// Media that cannot be opened: the window says what it found and why, over the empty grid, and
// stays usable for the next card.
#include "EventMenuWidget.h"
#include "Forge.h"
#include "KorvexViewerMainDialog.h"
#include "MediaProblemBanner.h"
#include "PasswordDialog.h"
#include "WindowDriving.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace korvex {
namespace {

using test::pumpUntil;
using test::startWindow;

constexpr int64_t kStart = 1797057000; // 2026-12-12 06:30:00 UTC

forge::BankCardLayout bankLayout(int banks) {
    forge::BankCardLayout layout;
    layout.channelCount = 1;
    for (int i = 0; i < banks; ++i) {
        forge::ForgeBank bank;
        bank.slot = i;
        bank.serial = static_cast<uint32_t>(i + 1);
        bank.startTime = static_cast<int32_t>(kStart + i * 3);
        bank.durationSec = 3;
        bank.channels = 1;
        bank.channelInfo = 1;
        bank.framesPerChannel = 4;
        layout.banks.push_back(bank);
    }
    return layout;
}

forge::ForgeRecording placeholderRecording() {
    forge::ForgeRecording r;
    r.sequence = 7;
    r.start = QDateTime::fromSecsSinceEpoch(kStart);
    r.durationSec = 2;
    r.channels = 1;
    r.body = forge::placeholderBodyWriter();
    return r;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(bytes);
}

int listedRows(const KorvexViewerMainDialog& window) {
    return window.eventList()->findChild<QTableWidget*>("tableWidget")->rowCount();
}

struct ProblemCase {
    const char* what;
    QString path;   // what the user opens
    QString saying; // words the banner's detail must hold
};

TEST(MediaProblem, EachFailureIsNamedOverTheGridAndTheWindowStaysUsable) {
    QTemporaryDir dir;
    const QString root = dir.path();

    // A folder of unrelated files.
    writeFile(root + "/garbage/notes.txt", "shopping list");
    writeFile(root + "/garbage/photo.jpg", QByteArray(300, 'x'));
    QDir().mkpath(root + "/empty");
    // An index cut short, as an interrupted copy leaves it.
    writeFile(root + "/short/index.dav", QByteArray(1024, '\0'));
    // A card whose second bank file did not come along.
    forge::BankCardLayout incomplete = bankLayout(1);
    incomplete.fileCount = 2;
    incomplete.missingFiles = {1};
    ASSERT_EQ(forge::writeBankCard(root + "/incomplete", incomplete), 0);
    // A recording whose end (with the trailer) was lost.
    const forge::ForgeRecording rec = placeholderRecording();
    const QByteArray whole = forge::recordingFileBytes(rec);
    const QString truncated = root + "/cut/" + forge::recordingFileName(rec);
    writeFile(truncated, whole.left(whole.size() - 1500));
    // A video from elsewhere.
    writeFile(root + "/clip.mp4", whole);
    // An archive cut after its header.
    forge::SmbLayout smb;
    smb.banks = bankLayout(2).banks;
    const QString archive = root + "/backup.smb";
    ASSERT_EQ(forge::writeSmartBackup(archive, smb), 0);
    QFile::resize(archive, 600);

    const ProblemCase cases[] = {
        {"garbage folder", root + "/garbage", "The folder holds 2 entries but no recorder media"},
        {"empty folder", root + "/empty", "The folder is empty"},
        {"missing path", root + "/unplugged", "There is no file or folder by that name"},
        {"short index", root + "/short",
         "index.dav is 1,024 bytes; a recorder index is at least 512,431 bytes"},
        {"missing bank file", root + "/incomplete",
         "The index names the bank file 01.dav, but it is not on the card"},
        {"foreign video", root + "/clip.mp4", "clip.mp4 is not named the way the recorder"},
        {"cut archive", archive, "backup.smb (600 bytes) is a damaged smart-backup archive"},
    };

    auto window = startWindow({root + "/none"});
    for (const ProblemCase& c : cases) {
        SCOPED_TRACE(c.what);
        window->openMediaPath(c.path); // what the Open button does with the chosen path
        MediaProblemBanner* banner = window->problemBanner();
        EXPECT_TRUE(banner->isVisible());
        EXPECT_EQ(banner->headline(), "Cannot open " + QDir::toNativeSeparators(c.path));
        EXPECT_TRUE(banner->detail().contains(c.saying)) << qPrintable(banner->detail());
        EXPECT_EQ(listedRows(*window), 0);
        // The message sits over the grid, inside the window.
        EXPECT_TRUE(window->rect().contains(banner->mapTo(window.get(), banner->rect().center())));
    }
    window->openMediaPath(root + "/short");
    window->grab().save(QDir::tempPath() + "/korvex-media-problem.png");

    // A recording cut short is not refused: it is listed, marked damaged, to play what is there.
    window->openMediaPath(truncated);
    EXPECT_FALSE(window->problemBanner()->isVisible());
    ASSERT_EQ(listedRows(*window), 1);
    auto* list = window->eventList()->findChild<QTableWidget*>("tableWidget");
    EXPECT_TRUE(list->item(0, 3)->text().contains("amaged"))
        << qPrintable(list->item(0, 3)->text());

    // The window still opens the next card, and the message goes away.
    ASSERT_EQ(forge::writeBankCard(root + "/good", bankLayout(2)), 0);
    window->openMediaPath(root + "/good");
    EXPECT_FALSE(window->problemBanner()->isVisible());
    EXPECT_EQ(listedRows(*window), 2);

    // A drop that cannot be opened leaves the shown card in place and says why.
    QFile::copy(root + "/garbage/notes.txt", root + "/notes.txt");
    EXPECT_FALSE(window->openDroppedPath(root + "/notes.txt"));
    EXPECT_TRUE(window->problemBanner()->isVisible());
    EXPECT_TRUE(window->problemBanner()->detail().contains("notes.txt is not recorder media"));
    EXPECT_EQ(listedRows(*window), 2);
    // Its Close button takes the message away.
    window->problemBanner()->findChild<QPushButton*>("closeButton")->click();
    EXPECT_FALSE(window->problemBanner()->isVisible());
}

TEST(MediaProblem, WithoutACardTheWindowSaysHowToOpenOne) {
    QTemporaryDir dir;
    auto window = startWindow({dir.path()});
    EXPECT_TRUE(window->problemBanner()->isVisible());
    EXPECT_EQ(window->problemBanner()->headline(), "No recorder card found");
    EXPECT_TRUE(window->problemBanner()->detail().contains("Open button"));
}

TEST(MediaProblem, CancelAtThePasswordLeavesTheCardClosedAndSaysSo) {
    QTemporaryDir dir;
    forge::BankCardLayout layout = bankLayout(2);
    layout.password = "4321";
    const QString card = dir.path() + "/locked";
    ASSERT_EQ(forge::writeBankCard(card, layout), 0);
    auto window = startWindow({dir.path() + "/none"});

    QString question;
    bool answered = false;
    std::function<void()> answer = [&] {
        auto* dialog = qobject_cast<PasswordDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            QTimer::singleShot(20, answer); // not up yet
            return;
        }
        question = dialog->question();
        dialog->findChild<QPushButton*>("cancelButton")->click();
        answered = true;
    };
    QTimer::singleShot(20, answer);
    window->openMediaPath(card);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(question.startsWith("The card in " + QDir::toNativeSeparators(card) +
                                    " is protected by a password"))
        << qPrintable(question);
    EXPECT_EQ(listedRows(*window), 0);
    EXPECT_TRUE(window->problemBanner()->isVisible());
    EXPECT_TRUE(window->problemBanner()->detail().contains("protected by a password"));
}

} // namespace
} // namespace korvex
