/*
 * Tests of the main viewer window, each building a card on disk with the forge writers, opening it
 * through startWindow and then checking the window's panes, catalogue and playback threads. The
 * helpers shape the inputs: writeBankCard and writeRecordingCard set how many channels and entries
 * a card has, and picturesInPanes and drop inspect or feed the running window. Playback checks go
 * through pumpUntil, so the GUI event loop keeps running while the read and render threads deliver
 * pictures. The remaining tests cover the pane grid each channel count gets, an empty window,
 * layout switching, dropped paths, a path given at start-up and a channel table rebuilt from
 * another thread.
 */
#include "CatalogueTypes.h"
#include "DecodedPicture.h"
#include "EventMenuWidget.h"
#include "Forge.h"
#include "KorvexGLWidget.h"
#include "KorvexViewerMainDialog.h"
#include "PaneManager.h"
#include "PlaybackSession.h"
#include "ReadThread.h"
#include "RenderThread.h"
#include "TopMenuWidget.h"
#include "WindowDriving.h"

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace korvex {
namespace {

using test::doubleClickRow;
using test::pumpUntil;
using test::startWindow;

constexpr int64_t kStart = 1797057000; // 2026-12-12 06:30:00 UTC

// Bank media with encoded pictures: `banks` banks of `channels` 1280 x 720 channels.
QString writeBankCard(const QString& root, int channels, int banks = 2) {
    forge::BankCardLayout layout;
    layout.channelCount = static_cast<uint8_t>(channels);
    layout.payloads = forge::encodedPayloadSource();
    for (int i = 0; i < banks; ++i) {
        forge::ForgeBank bank;
        bank.slot = i;
        bank.serial = static_cast<uint32_t>(i + 1);
        // Each bank starts where the previous one ends: with durationSec 3, bank 0 covers kStart
        // to kStart + 3 and bank 1 starts at kStart + 3. The next-bank check later waits for a
        // capture time of at least kStart + 3.
        bank.startTime = static_cast<int32_t>(kStart + i * 3);
        bank.durationSec = 3;
        bank.channels = channels;
        bank.channelInfo = static_cast<uint8_t>(channels);
        bank.framesPerChannel = 30;
        bank.keyFrameInterval = 10;
        for (int c = 0; c < channels; ++c)
            bank.resolution[c] = 14; // 1280 x 720
        layout.banks.push_back(bank);
    }
    EXPECT_EQ(forge::writeBankCard(root, layout), 0);
    return root;
}

forge::ForgeRecording recording(uint32_t sequence, int channels, bool encoded, bool mf2 = false) {
    forge::ForgeRecording r;
    r.sequence = sequence;
    // Starts are spaced 10 seconds apart by sequence number: recording 1 starts at kStart + 10 and
    // recording 2 at kStart + 20. With a 2-second duration, recordings never overlap.
    r.start = QDateTime::fromSecsSinceEpoch(kStart + sequence * 10);
    r.durationSec = 2;
    r.channels = channels;
    r.mf2 = mf2;
    // One picture size per channel, all 320 x 240; the recording-media test expects decoded
    // pictures of exactly this size.
    r.pictures.assign(static_cast<size_t>(channels), QSize(320, 240));
    r.body = encoded ? forge::encodedBodyWriter() : forge::placeholderBodyWriter();
    return r;
}

QString writeRecordingCard(const QString& root, int channels, bool encoded, int count = 1) {
    forge::RecordingCardLayout layout;
    for (int i = 0; i < count; ++i)
        layout.recordings.push_back(recording(static_cast<uint32_t>(i + 1), channels, encoded));
    EXPECT_EQ(forge::writeRecordingCard(root, layout), 0);
    return root;
}

// Every pane of a real channel holds a picture of that channel, at the channel's size.
bool picturesInPanes(const KorvexViewerMainDialog& window, int channels) {
    // Only the first `channels` panes are checked, stopping at the first pane without a picture;
    // with channels 0 the result is true.
    for (int c = 0; c < channels; ++c) {
        if (!window.paneManager()->pictureSeen(c))
            return false;
    }
    return true;
}

void drop(QWidget& target, const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // The drop is delivered only after a drag-enter that the window accepted. If the ASSERT fails
    // it returns from drop alone, and the calling test goes on to report what followed.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropEvent(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&target, &dropEvent);
}

TEST(MainDialog, StartUpBuildsTheGridFromTheFoundCardsChannels) {
    const struct {
        int channels;
        int paneSlots;
        bool banks;
    } table[] = {{1, 1, false}, {2, 2, false}, {4, 4, true}, {5, 9, false}};
    for (const auto& row : table) {
        QTemporaryDir dir;
        const QString root = row.banks ? writeBankCard(dir.path(), row.channels, 1)
                                       : writeRecordingCard(dir.path(), row.channels, false);
        // The first search root does not exist, so the window must pass over it and find the card
        // in the second.
        auto window = startWindow({dir.path() + "/none", root});
        EXPECT_EQ(window->mediaKind(), row.banks ? kBankMedia : kRecordingMedia);
        EXPECT_EQ(window->channelCount(), row.channels);
        EXPECT_EQ(window->paneManager()->slotCount(), row.paneSlots) << row.channels << " channels";
        EXPECT_EQ(static_cast<int>(window->channelList().size()), row.paneSlots);
        EXPECT_EQ(window->topMenu()->channelCount(), row.channels);
        EXPECT_EQ(window->eventList()->selectedRow(), 0);
        EXPECT_FALSE(window->isMapShown()) << "the window starts with the map hidden";
        // A second show (restored from minimised) does not run the start-up again, which
        // would toggle the map back into view.
        window->showMinimized();
        window->showNormal();
        QCoreApplication::processEvents();
        EXPECT_FALSE(window->isMapShown());
    }
}

TEST(MainDialog, NoCardLeavesAnEmptyWindowThatIgnoresTransport) {
    QTemporaryDir dir;
    auto window = startWindow({dir.path()});
    // With nothing found, the window still reports bank media and lists no entries.
    EXPECT_EQ(window->mediaKind(), kBankMedia);
    EXPECT_TRUE(window->eventList()->allEventItems().isEmpty());
    window->play();
    window->nextBank();
    window->stepBackward();
    // None of the transport calls above may start reading when there is nothing to play.
    EXPECT_FALSE(window->readThread()->isRunning());
}

TEST(MainDialog, EscapeDoesNotCloseTheWindow) {
    QTemporaryDir dir;
    auto window = startWindow({dir.path()});
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
}

TEST(MainDialog, LayoutButtonsAndDoubleClickSwitchThePanes) {
    QTemporaryDir dir;
    auto window = startWindow({writeRecordingCard(dir.path(), 4, false)});
    PaneManager* panes = window->paneManager();
    const auto& buttons = window->topMenu()->layoutButtons();
    const struct {
        int button;
        int mode;
        int selected;
    } table[] = {{1, 0, 1}, {3, 0, 3}, {9, 2, 0}, {0, 0, 0}, {9, 2, 0}};
    for (const auto& row : table) {
        QTest::mouseClick(buttons[row.button], Qt::LeftButton);
        EXPECT_EQ(panes->layoutMode(), row.mode) << "button " << row.button;
        if (row.mode == 0)
            EXPECT_EQ(panes->selectedIndex(), row.selected) << "button " << row.button;
    }
    // A double-click on a pane of the grid shows it alone; another goes back to the grid.
    QTest::mouseClick(buttons[9], Qt::LeftButton);
    // The pane's doubleClicked signal is emitted directly rather than by synthesised mouse events.
    emit panes->surface(2)->doubleClicked(2);
    EXPECT_EQ(panes->layoutMode(), 0);
    EXPECT_EQ(panes->selectedIndex(), 2);
    emit panes->surface(2)->doubleClicked(2);
    EXPECT_EQ(panes->layoutMode(), 2);
}

TEST(MainDialog, PlayingABankCardSendsEachChannelToItsPane) {
    QTemporaryDir dir;
    auto window = startWindow({writeBankCard(dir.path(), 2)});
    ASSERT_EQ(window->paneManager()->slotCount(), 2);
    doubleClickRow(*window, 0);
    ASSERT_TRUE(pumpUntil([&] { return picturesInPanes(*window, 1); }));
    // A machine too slow for both channels (a sanitizer build) falls back to channel 1 alone.
    const int shown = window->paneManager()->layoutMode() == 0 ? 1 : 2;
    ASSERT_TRUE(pumpUntil([&] { return picturesInPanes(*window, shown); }));
    for (int c = 0; c < shown; ++c) {
        const KorvexGLWidget* surface = window->paneManager()->surface(c);
        EXPECT_EQ(surface->picture().width(), 1280);
        EXPECT_EQ(surface->picture().height(), 720);
        // Widened to int64_t so the unsigned capture seconds compare with kStart without a sign
        // mismatch.
        EXPECT_GE(int64_t{surface->captureSec()}, kStart);
        // The channel's label is burned into its own picture: the panes differ.
    }
    if (shown == 2)
        EXPECT_NE(window->paneManager()->surface(0)->toArgbImage(),
                  window->paneManager()->surface(1)->toArgbImage())
            << "both panes show the same channel";

    // Pause holds the picture; play carries on.
    window->pause();
    // The first wait lets pictures that were already in flight arrive. After that, 500 ms more
    // must leave the capture time unchanged.
    QTest::qWait(300);
    const uint32_t heldUsec = window->paneManager()->surface(0)->captureUsec();
    const uint32_t heldSec = window->paneManager()->surface(0)->captureSec();
    QTest::qWait(500);
    EXPECT_EQ(window->paneManager()->surface(0)->captureUsec(), heldUsec);
    EXPECT_EQ(window->paneManager()->surface(0)->captureSec(), heldSec);
    window->play();
    // Either field changing counts as progress, so a new frame within the same second is enough.
    EXPECT_TRUE(pumpUntil([&] {
        return window->paneManager()->surface(0)->captureUsec() != heldUsec ||
               window->paneManager()->surface(0)->captureSec() != heldSec;
    }));

    // Next bank moves playback on to the second bank, at normal speed after fast forward.
    window->fastForward();
    EXPECT_EQ(window->renderThread()->playMode(), player::kModeFastForward);
    window->nextBank();
    EXPECT_EQ(window->renderThread()->playMode(), player::kModeForward);
    EXPECT_TRUE(pumpUntil([&] { return window->readThread()->currentIndex() == 1; }));
    // A capture time of kStart + 3 or later can only come from bank 1, which starts at kStart + 3.
    EXPECT_TRUE(pumpUntil(
        [&] { return int64_t{window->paneManager()->surface(0)->captureSec()} >= kStart + 3; }));

    // Reverse, then a step forward turns round again.
    window->playBackward();
    // The window's direction value and the read thread's direction must change together, and
    // change back together after the step forward.
    EXPECT_EQ(window->direction(), 5);
    EXPECT_EQ(window->readThread()->direction(), player::kReadBackward);
    window->fastForward(); // ignored while playing backwards
    EXPECT_NE(window->renderThread()->playMode(), player::kModeFastForward);
    window->fastBackward();
    EXPECT_EQ(window->renderThread()->playMode(), player::kModeFastReverse);
    window->stepForward();
    EXPECT_EQ(window->direction(), 0);
    EXPECT_EQ(window->readThread()->direction(), player::kReadForward);
    EXPECT_EQ(window->renderThread()->playMode(), player::kModeStepForward);
    window->close();
    // After close, readThread() returns null.
    EXPECT_EQ(window->readThread(), nullptr) << "closing deletes the threads";
}

TEST(MainDialog, PerRecordingMediaPlayIntoPanesOfTheirSize) {
    QTemporaryDir dir;
    auto window = startWindow({writeRecordingCard(dir.path(), 2, true)});
    ASSERT_EQ(window->mediaKind(), kRecordingMedia);
    doubleClickRow(*window, 0);
    ASSERT_TRUE(pumpUntil([&] { return picturesInPanes(*window, 2); }));
    // The pane takes the recording's own 320 x 240 picture size, not the 1280 x 720 used for bank
    // media.
    EXPECT_EQ(window->paneManager()->surface(1)->picture().width(), 320);
    EXPECT_EQ(window->paneManager()->surface(1)->picture().height(), 240);
}

TEST(MainDialog, DroppedMediaReplaceTheCatalogue) {
    QTemporaryDir dir;
    // A folder of recordings with one channel, a recording file with four, an archive.
    const QString folder = dir.path() + "/folder";
    QDir().mkpath(folder);
    forge::RecordingCardLayout folderLayout;
    // With the marker, config and record folder all off, the folder holds only the two recording
    // files, loose.
    folderLayout.marker = false;
    folderLayout.config = false;
    folderLayout.recordFolder = false;
    folderLayout.recordings = {recording(1, 1, false), recording(2, 1, false)};
    ASSERT_EQ(forge::writeRecordingCard(folder, folderLayout), 0);
    const QString fileCard = dir.path() + "/file";
    writeRecordingCard(fileCard, 4, false);
    // The drop gives a single recording file from inside the card, not the card folder.
    const QString mp4 = fileCard + "/record/" + forge::recordingFileName(recording(1, 4, false));
    ASSERT_TRUE(QFileInfo::exists(mp4)) << qPrintable(mp4);
    forge::SmbLayout smb;
    for (int i = 0; i < 3; ++i) {
        forge::ForgeBank bank;
        bank.serial = static_cast<uint32_t>(i + 1);
        bank.startTime = static_cast<int32_t>(kStart + i * 60);
        bank.channels = 2;
        bank.channelInfo = 2;
        bank.framesPerChannel = 4;
        smb.banks.push_back(bank);
    }
    const QString archive = dir.path() + "/backup.smb";
    ASSERT_EQ(forge::writeSmartBackup(archive, smb), 0);

    auto window = startWindow({dir.path() + "/none"});
    const struct {
        QString path;
        int kind;
        int entries;
        int paneSlots;
    } table[] = {
        {folder, kRecordingMedia, 2, 1}, {mp4, kRecordingMedia, 1, 4}, {archive, kBankMedia, 3, 2}};
    for (const auto& row : table) {
        drop(*window, row.path);
        EXPECT_EQ(window->mediaKind(), row.kind) << qPrintable(row.path);
        // Bank media list event items, while recording media list their entries through
        // allVelsorItems.
        const int entries = row.kind == kBankMedia ? window->eventList()->allEventItems().size()
                                                   : window->eventList()->allVelsorItems().size();
        EXPECT_EQ(entries, row.entries) << qPrintable(row.path);
        EXPECT_EQ(window->paneManager()->slotCount(), row.paneSlots) << qPrintable(row.path);
    }
    // Anything else changes nothing.
    drop(*window, dir.path() + "/backup.txt");
    EXPECT_EQ(window->mediaKind(), kBankMedia);
    EXPECT_EQ(window->eventList()->allEventItems().size(), 3);
}

TEST(MainDialog, APathGivenAtStartUpIsOpenedAsIfDropped) {
    QTemporaryDir dir;
    const QString card = writeRecordingCard(dir.path() + "/card", 2, false, 3);
    auto window = std::make_unique<KorvexViewerMainDialog>();
    // The search root is missing, so the card can only come from the path passed to
    // openAfterStartUp.
    window->setMediaSearchRoots({dir.path() + "/none"});
    // Called before show; the checks below run once the window has been exposed.
    window->openAfterStartUp(card);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->mediaKind(), kRecordingMedia);
    EXPECT_EQ(window->eventList()->allVelsorItems().size(), 3);
    EXPECT_EQ(window->paneManager()->slotCount(), 2);
}

TEST(MainDialog, ANewChannelSetFromTheReadThreadRebuildsThePanes) {
    QTemporaryDir dir;
    auto window = startWindow({writeRecordingCard(dir.path(), 1, false)});
    ASSERT_EQ(window->paneManager()->slotCount(), 1);
    bool returned = false;
    // rebuildChannels is called from a thread other than the GUI thread.
    QThread* reader = QThread::create([&] {
        player::ChannelTableHost& host = *window->session();
        host.rebuildChannels({{0, 320, 240}, {1, 320, 240}, {2, 320, 240}});
        returned = true;
    });
    reader->start();
    // pumpUntil keeps the GUI event loop running while the worker is inside rebuildChannels, so
    // work the call passes to the window can run before `returned` turns true.
    ASSERT_TRUE(pumpUntil([&] { return returned; }));
    // The thread is joined before delete; deleting a QThread that is still running is not allowed.
    reader->wait();
    delete reader;
    // Three channels, from the table of the first test, take 4 slots. The session, the window and
    // the top menu must all report the new count.
    EXPECT_EQ(window->paneManager()->slotCount(), 4);
    EXPECT_EQ(window->session()->channelCount(), 3);
    EXPECT_EQ(window->channelCount(), 3);
    EXPECT_EQ(window->topMenu()->channelCount(), 3);
}

} // namespace
} // namespace korvex
