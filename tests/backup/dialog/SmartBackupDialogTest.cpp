// The smart-backup dialog as a user drives it: choosing rows, the 50-entry limit, the first free
// default name, a backup on its worker thread (closing refused meanwhile, Cancel keeping
// nothing), words for failures, and from the window: two rows backed up, the archive opened
// with "Open", and it plays.
#include "../BackupCards.h"

#include "EventMenuWidget.h"
#include "KorvexViewerMainDialog.h"
#include "PaneManager.h"
#include "PasswordDialog.h"
#include "Reader.h"
#include "SmartBackupDialog.h"
#include "TopMenuWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace korvex {
namespace {

using namespace korvex::test;

// The limit only ends a test that would otherwise hang; nothing asserts on durations.
bool pumpUntil(const std::function<bool()>& done, int limitMs = 60000) {
    // Each pass handles events for up to 5 ms and then sleeps 2 ms, so queued signals from the
    // worker thread get delivered.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    // done() is checked once more after the loop, so a condition that became true during the last
    // pass still counts; a timeout returns false and callers assert on it.
    return done();
}

// Runs `action` on the next modal widget of type T that opens (a dialog's exec() blocks the
// caller, so the test answers it from the event loop).
template <typename T> void whenModalOpens(std::function<void(T*)> action) {
    // The timer has no parent and deletes itself only after a matching modal appears; it polls
    // every 10 ms, so the answer must be queued before the click whose exec() would block.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopping before running the action matters because the action may open nested modals
            // of its own; a timer still running would fire inside that nested loop and answer
            // twice.
            timer->stop();
            timer->deleteLater();
            action(modal);
        }
    });
    timer->start();
}

// Answers the next file chooser with `path`.
void answerFileDialog(const QString& path) {
    whenModalOpens<QFileDialog>([path](QFileDialog* chooser) {
        // Selecting the file and accepting makes the chooser's exec() return with this path.
        chooser->selectFile(path);
        static_cast<QDialog*>(chooser)->accept(); // QFileDialog::accept, protected there
    });
}

void saveScreenshot(QWidget* widget, const char* name) {
    // Screenshots are saved only when KORVEX_SCREENSHOT_DIR is set; otherwise nothing is written.
    const QByteArray dir = qgetenv("KORVEX_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        widget->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

template <typename T> T* child(QWidget* dialog, const char* name) {
    // A missing widget records a failure but the test continues; the caller then receives nullptr.
    T* w = dialog->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void selectRows(QTableWidget* table, const QList<int>& rows) {
    // The old selection is cleared first, so only the listed rows end up chosen, with each one
    // selected across all of its columns.
    table->clearSelection();
    for (const int row : rows)
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

std::vector<EventItem> catalogueItems(const QString& cardRoot, Reader& reader) {
    // Opens the card's index and scans its banks into the caller's reader, then turns the bank
    // catalogue into the dialog's event items.
    EXPECT_EQ(reader.openIndex(cardRoot), 0);
    EXPECT_GT(reader.scanBanks(cardRoot), 0);
    return makeEventItems(reader.bankCatalogue());
}

class SmartBackupDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The SmartBackup folder starts empty; the dialog picks its default archive names inside
        // it.
        QDir().mkpath(folder());
    }
    QString card() const { return dir_.path() + "/card"; }
    QString folder() const { return dir_.path() + "/SmartBackup"; }
    QTemporaryDir dir_;
};

TEST_F(SmartBackupDialogTest, ChoosingRowsUpToFiftyAndTheFirstFreeName) {
    std::vector<EventItem> items;
    // Fifty-two items are two more than the limit; only items whose index is a multiple of 3 are
    // marked kEventBank.
    for (uint32_t i = 0; i < 52; ++i)
        items.emplace_back(i, 100 + i, QDateTime::fromSecsSinceEpoch(1797000000 + 60 * i),
                           i % 3 ? kEventNone : kEventBank, BankEntry{});
    // backup1.smb is listed after backup2.smb in no particular order: the free name is still 0.
    for (const char* taken : {"backup1.smb", "backup2.smb", "notes.smb"})
        QFile(folder() + "/" + taken).open(QIODevice::WriteOnly);
    SmartBackupDialog dialog(items, folder());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), "Smart Backup");
    // backup0.smb is still free, so it is chosen even though backup1 and backup2 exist.
    EXPECT_EQ(child<QLineEdit>(&dialog, "SmartBackupFileName")->text(), folder() + "/backup0.smb");
    // Once backup0 exists, backup0 to backup2 are all taken and a new dialog picks backup3;
    // notes.smb has no number and does not count.
    QFile(folder() + "/backup0.smb").open(QIODevice::WriteOnly);
    EXPECT_EQ(
        SmartBackupDialog(items, folder()).findChild<QLineEdit*>("SmartBackupFileName")->text(),
        folder() + "/backup3.smb");

    auto* source = child<QTableWidget>(&dialog, "sourceTableWidget");
    auto* target = child<QTableWidget>(&dialog, "targetTableWidget");
    auto* count = child<QLabel>(&dialog, "maxCountLabel");
    auto* password = child<QLineEdit>(&dialog, "passwordLineEdit");
    ASSERT_EQ(source->rowCount(), 52);
    // The columns show the entry number, the second constructor value (100 + 3 = 103), and the
    // time 1797000000 + 60 * 3.
    EXPECT_EQ(source->item(3, 0)->text(), "3");
    EXPECT_EQ(source->item(3, 1)->text(), "103");
    EXPECT_EQ(source->item(3, 2)->text(),
              QDateTime::fromSecsSinceEpoch(1797000180).toString("yyyy-MM-dd HH:mm:ss"));
    // The password field stays disabled until the checkbox is ticked.
    EXPECT_FALSE(password->isEnabled());
    child<QCheckBox>(&dialog, "usePasswordCheckBox")->setChecked(true);
    EXPECT_TRUE(password->isEnabled());

    // Chosen in any order, listed by entry number, each once.
    selectRows(source, {5, 2});
    QTest::mouseClick(child<QPushButton>(&dialog, "toTargetBtn"), Qt::LeftButton);
    selectRows(source, {2, 7});
    QTest::mouseClick(child<QPushButton>(&dialog, "toTargetBtn"), Qt::LeftButton);
    ASSERT_EQ(target->rowCount(), 3);
    EXPECT_EQ(target->item(0, 0)->text(), "2");
    EXPECT_EQ(target->item(2, 0)->text(), "7");
    EXPECT_EQ(count->text(), "3 / 50");
    saveScreenshot(&dialog, "smartbackup-chosen");

    // Removing target row 1 takes away entry 5 and leaves 2 and 7.
    selectRows(target, {1});
    QTest::mouseClick(child<QPushButton>(&dialog, "toSourceBtn"), Qt::LeftButton);
    EXPECT_EQ(target->rowCount(), 2);
    EXPECT_EQ(target->item(1, 0)->text(), "7");

    // The 51st is refused, in words.
    QList<int> all;
    for (int r = 0; r < 52; ++r)
        all << r;
    // Two entries are already chosen, so choosing all 52 can add only 48 before the target reaches
    // 50.
    selectRows(source, all);
    QTest::mouseClick(child<QPushButton>(&dialog, "toTargetBtn"), Qt::LeftButton);
    EXPECT_EQ(target->rowCount(), 50);
    EXPECT_EQ(count->text(), "50 / 50");
    EXPECT_TRUE(child<QLabel>(&dialog, "statusLabel")->text().contains("at most 50"));

    // Moving everything back empties the target and resets the counter.
    QTest::mouseClick(child<QPushButton>(&dialog, "toAllSourceBtn"), Qt::LeftButton);
    EXPECT_EQ(target->rowCount(), 0);
    EXPECT_EQ(count->text(), "0 / 50");
}

TEST_F(SmartBackupDialogTest, BackupRunsOnItsThreadAndSaysWhatHappened) {
    ASSERT_EQ(writeThreeBankCard(card(), false), 0);
    Reader reader;
    SmartBackupDialog dialog(catalogueItems(card(), reader), folder());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    saveScreenshot(&dialog, "smartbackup-before");
    auto* status = child<QLabel>(&dialog, "statusLabel");
    auto* start = child<QPushButton>(&dialog, "startBtn");

    // No file chooser answer is queued yet, so Start with nothing chosen must refuse before asking
    // for a name, or the test would block.
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_TRUE(status->text().contains("choose at least one")) << status->text().toStdString();

    selectRows(child<QTableWidget>(&dialog, "sourceTableWidget"), {0, 2});
    QTest::mouseClick(child<QPushButton>(&dialog, "toTargetBtn"), Qt::LeftButton);
    child<QCheckBox>(&dialog, "usePasswordCheckBox")->setChecked(true);
    child<QLineEdit>(&dialog, "passwordLineEdit")->setText("pass word");
    const QString archive = folder() + "/evidence.smb";
    // The answer is queued before the click because Start blocks in the chooser's exec() until a
    // file is picked.
    answerFileDialog(archive);
    QTest::mouseClick(start, Qt::LeftButton);
    // Until the worker's end comes back through the event loop the backup counts as running.
    ASSERT_TRUE(dialog.isBusy());
    EXPECT_TRUE(child<QPushButton>(&dialog, "cancelBtn")->isEnabled());
    EXPECT_FALSE(start->isEnabled());
    saveScreenshot(&dialog, "smartbackup-during");
    // Both close() and reject() are tried while the backup is running.
    dialog.close();
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible()) << "closing is refused while the backup runs";
    ASSERT_TRUE(pumpUntil([&] { return !dialog.isBusy(); }));
    EXPECT_EQ(dialog.lastResult().outcome, BackupResult::Outcome::Done)
        << status->text().toStdString();
    EXPECT_TRUE(status->text().contains(archive)) << status->text().toStdString();
    // After a finished backup the progress bar stands at its maximum.
    EXPECT_EQ(child<QProgressBar>(&dialog, "progressBar")->value(),
              child<QProgressBar>(&dialog, "progressBar")->maximum());
    saveScreenshot(&dialog, "smartbackup-after");

    Reader reopened;
    // The prompt returns the check of the known password against the stored data the reader passes
    // in.
    reopened.setPasswordPrompt([](const PasswordRequest& r) {
        return checkPassword("pass word", r.stored, r.mode, r.key);
    });
    // The reopened archive lists the two banks that were backed up.
    EXPECT_EQ(reopened.openBackupFile(archive), 2);

    // The same name again: refused in words, the archive untouched.
    const QByteArray before = fileBytes(archive);
    answerFileDialog(archive);
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !dialog.isBusy(); }));
    EXPECT_EQ(dialog.lastResult().outcome, BackupResult::Outcome::TargetExists);
    EXPECT_TRUE(status->text().contains("already exists")) << status->text().toStdString();
    EXPECT_EQ(fileBytes(archive), before);
    saveScreenshot(&dialog, "smartbackup-refused");

    // A password the archive cannot hold is refused before anything is asked or written.
    child<QLineEdit>(&dialog, "passwordLineEdit")->setMaxLength(64);
    child<QLineEdit>(&dialog, "passwordLineEdit")->setText("much-too-long-password");
    QTest::mouseClick(start, Qt::LeftButton);
    // No chooser answer is queued, so the refusal has to come before the dialog asks for a file
    // name; it stays idle.
    EXPECT_FALSE(dialog.isBusy());
    EXPECT_TRUE(status->text().contains("at most 12")) << status->text().toStdString();
    EXPECT_EQ(folderNames(folder()), QStringList{"evidence.smb"});
}

TEST_F(SmartBackupDialogTest, CancelKeepsNothing) {
    // Enough bytes that the worker is still copying when Cancel comes.
    forge::BankCardLayout layout;
    // Eight banks of 8 MiB each, 64 MiB in all.
    layout.bankSize = 8u << 20;
    layout.slotsPerFile = 8;
    for (int i = 0; i < 8; ++i) {
        forge::ForgeBank bank;
        bank.slot = i;
        bank.serial = uint32_t(i + 1);
        bank.startTime = 1797000000 + 60 * i;
        bank.framesPerChannel = 2;
        layout.banks.push_back(bank);
    }
    ASSERT_EQ(forge::writeBankCard(card(), layout), 0);
    Reader reader;
    SmartBackupDialog dialog(catalogueItems(card(), reader), folder());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QList<int> all;
    for (int r = 0; r < 8; ++r)
        all << r;
    selectRows(child<QTableWidget>(&dialog, "sourceTableWidget"), all);
    QTest::mouseClick(child<QPushButton>(&dialog, "toTargetBtn"), Qt::LeftButton);
    answerFileDialog(folder() + "/cancelled.smb");
    QTest::mouseClick(child<QPushButton>(&dialog, "startBtn"), Qt::LeftButton);
    ASSERT_TRUE(dialog.isBusy());
    // Cancel is clicked while the worker is still busy.
    QTest::mouseClick(child<QPushButton>(&dialog, "cancelBtn"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !dialog.isBusy(); }));
    EXPECT_EQ(dialog.lastResult().outcome, BackupResult::Outcome::Stopped);
    EXPECT_TRUE(child<QLabel>(&dialog, "statusLabel")->text().contains("cancelled"));
    // The partly written archive is removed, leaving the folder empty.
    EXPECT_TRUE(folderNames(folder()).isEmpty()) << folderNames(folder()).join(' ').toStdString();
    // Closing the dialog works again once the backup has ended.
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(SmartBackupDialogTest, RecordingsAreCopiedIntoAFolderNeverOntoThemselves) {
    ASSERT_EQ(writeRecordingCard(card()), 0);
    Reader reader;
    ASSERT_EQ(reader.openRecordFolder(card()), 3);
    const std::vector<VelsorEventItem> items = makeVelsorEventItems(reader.recordingCatalogue());
    SmartBackupDialog dialog(items, folder());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The items are recordings, so the dialog switches to the MF2 mode, disables the password and
    // offers the folder itself as its target.
    EXPECT_EQ(dialog.mode(), SmartBackupDialog::kModeMf2);
    EXPECT_TRUE(child<QRadioButton>(&dialog, "Radio_MF2")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(&dialog, "usePasswordCheckBox")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(&dialog, "SmartBackupFileName")->text(), folder());
    auto* status = child<QLabel>(&dialog, "statusLabel");
    auto* start = child<QPushButton>(&dialog, "startBtn");

    selectRows(child<QTableWidget>(&dialog, "sourceTableWidget"), {0, 1});
    QTest::mouseClick(child<QPushButton>(&dialog, "toTargetBtn"), Qt::LeftButton);
    // Into the card's own folder: each file would land on itself.
    answerFileDialog(card() + "/record");
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !dialog.isBusy(); }));
    // Copying into the folder that holds the sources is refused with SameFile, and the status
    // explains why in words.
    EXPECT_EQ(dialog.lastResult().outcome, BackupResult::Outcome::SameFile);
    EXPECT_TRUE(status->text().contains("onto itself")) << status->text().toStdString();

    // A separate folder is accepted; each copy keeps its source file's name.
    answerFileDialog(folder());
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !dialog.isBusy(); }));
    ASSERT_EQ(dialog.lastResult().outcome, BackupResult::Outcome::Done)
        << status->text().toStdString();
    for (int i = 0; i < 2; ++i) {
        const QString source = items[size_t(i)].descriptor.path;
        EXPECT_EQ(fileBytes(folder() + "/" + QFileInfo(source).fileName()), fileBytes(source));
    }
    // Only the two chosen recordings are copied.
    EXPECT_EQ(folderNames(folder()).size(), 2);
    saveScreenshot(&dialog, "smartbackup-mf2-after");

    // "Open" picks a folder of recordings for the window.
    answerFileDialog(folder());
    QTest::mouseClick(child<QPushButton>(&dialog, "openBtn"), Qt::LeftButton);
    // Open stores the chosen folder and closes the dialog.
    EXPECT_EQ(QDir(dialog.chosenPath()), QDir(folder()));
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(SmartBackupDialogTest, FromTheWindowTwoRowsBackedUpWithAPasswordOpenedAndPlayed) {
    ASSERT_EQ(writeThreeBankCard(card(), true), 0);
    auto window = std::make_unique<KorvexViewerMainDialog>();
    // The window searches only the test card for media.
    window->setMediaSearchRoots({card()});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Wait until the window's reader has catalogued all three banks before opening the dialog.
    ASSERT_TRUE(pumpUntil([&] { return window->reader()->bankCatalogue().size() == 3; }));

    // The window's dialog must suggest an archive name under this Documents subfolder.
    const QString backupFolder =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
        "/DudadIda/SmartBackup";
    QString archive;
    QString refusal;
    bool drove = false;
    bool askedPassword = false;
    // The btnSmart click runs the dialog modally, so the whole backup is driven from inside this
    // action, and the click returns only after the dialog closes.
    whenModalOpens<SmartBackupDialog>([&](SmartBackupDialog* dialog) {
        archive = dialog->findChild<QLineEdit*>("SmartBackupFileName")->text();
        EXPECT_TRUE(archive.startsWith(backupFolder)) << archive.toStdString();
        selectRows(dialog->findChild<QTableWidget*>("sourceTableWidget"), {0, 2});
        QTest::mouseClick(dialog->findChild<QPushButton*>("toTargetBtn"), Qt::LeftButton);
        dialog->findChild<QCheckBox*>("usePasswordCheckBox")->setChecked(true);
        dialog->findChild<QLineEdit*>("passwordLineEdit")->setText("for-insurer");
        answerFileDialog(archive);
        QTest::mouseClick(dialog->findChild<QPushButton*>("startBtn"), Qt::LeftButton);
        // The window behind keeps painting while the worker copies.
        EXPECT_TRUE(pumpUntil([&] { return !dialog->isBusy(); }));
        EXPECT_EQ(dialog->lastResult().outcome, BackupResult::Outcome::Done);
        saveScreenshot(dialog, "smartbackup-window-after");
        // Opening asks for the password: a wrong one is refused in words, the right one opens.
        whenModalOpens<PasswordDialog>([&](PasswordDialog* asked) {
            auto* text = asked->findChild<QLineEdit*>("lineEdit");
            auto* ok = asked->findChild<QPushButton*>("pushButton");
            // The message box answer is queued before the wrong password is sent, because clicking
            // OK blocks while the box is shown.
            whenModalOpens<QMessageBox>([&](QMessageBox* box) {
                refusal = box->text();
                box->accept();
            });
            text->setText("for-insure");
            QTest::mouseClick(ok, Qt::LeftButton);
            // After a wrong password the password dialog stays open for another try.
            EXPECT_TRUE(asked->isVisible());
            text->setText("for-insurer");
            QTest::mouseClick(ok, Qt::LeftButton);
            askedPassword = true;
        });
        answerFileDialog(archive);
        QTest::mouseClick(dialog->findChild<QPushButton*>("openBtn"), Qt::LeftButton);
        drove = true;
    });
    QTest::mouseClick(window->topMenu()->findChild<QPushButton*>("btnSmart"), Qt::LeftButton);
    ASSERT_TRUE(drove);
    EXPECT_TRUE(askedPassword);
    // The refusal's exact wording is checked.
    EXPECT_EQ(refusal, "Incorrect password!!");

    // The window opened the archive as media: its two banks, and pictures on the screen.
    const auto banks = window->reader()->bankCatalogue();
    ASSERT_EQ(banks.size(), 2u);
    EXPECT_EQ(banks[0].filePath, archive);
    // Archive entries keep their chosen order, so the second one has the start time of catalogue
    // entry 2.
    EXPECT_EQ(banks[0].startTime, kFirstStart);
    EXPECT_EQ(banks[1].startTime, kFirstStart + 120);
    // A double click on the second entry plays it: its pictures come from the archive.
    auto* list = window->eventList()->findChild<QTableWidget*>("tableWidget");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rowCount(), 2);
    const QPoint second = list->visualItemRect(list->item(1, 0)).center();
    // A single click selects the row, and the double click then plays it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
    // Playback is shown once the displayed frame time reaches the second bank's start.
    ASSERT_TRUE(pumpUntil([&] {
        const std::optional<int64_t> shown = window->shownFrameTime();
        return shown && *shown >= kFirstStart + 120;
    }));
    saveScreenshot(window.get(), "smartbackup-window-playing");
    window->close();
}

} // namespace
} // namespace korvex
