// The viewer's keys, pressed as a user presses them, with the focus in the event list: each
// reaches the playback mode, the file, the full screen, the map or the help it names.
#include "EventMenuWidget.h"
#include "Forge.h"
#include "KeyboardHelpDialog.h"
#include "KeyboardShortcuts.h"
#include "KorvexViewerMainDialog.h"
#include "PlayMode.h"
#include "RenderThread.h"
#include "WindowDriving.h"

#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace korvex {
namespace {

using test::doubleClickRow;
using test::pumpUntil;
using test::startWindow;

constexpr int64_t kStart = 1797057000; // 2026-12-12 06:30:00 UTC

QString writeCard(const QString& root) {
    forge::BankCardLayout layout;
    layout.channelCount = 1;
    layout.payloads = forge::encodedPayloadSource();
    for (int i = 0; i < 3; ++i) {
        forge::ForgeBank bank;
        bank.slot = i;
        bank.serial = static_cast<uint32_t>(i + 1);
        bank.startTime = static_cast<int32_t>(kStart + i * 4);
        bank.durationSec = 4;
        bank.channels = 1;
        bank.channelInfo = 1;
        bank.framesPerChannel = 40;
        bank.keyFrameInterval = 10;
        bank.resolution[0] = 14; // 1280 x 720
        layout.banks.push_back(bank);
    }
    EXPECT_EQ(forge::writeBankCard(root, layout), 0);
    return root;
}

// What the render thread was told: its mode and whether the clock stands.
struct Playback {
    int mode;
    bool paused;
};

Playback playbackOf(const KorvexViewerMainDialog& window) {
    return {window.renderThread()->playMode(), window.renderThread()->isPaused()};
}

TEST(Keyboard, ShuttleStepAndPlayKeysDriveThePlayback) {
    QTemporaryDir dir;
    auto window = startWindow({writeCard(dir.path())});
    window->activateWindow();
    // A one-sided wait: a busy machine only makes activation slower.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 60000));
    auto* list = window->eventList()->findChild<QTableWidget*>("tableWidget");
    list->setFocus();

    // Space with nothing playing starts the selected entry.
    QTest::keyClick(list, Qt::Key_Space);
    ASSERT_TRUE(pumpUntil([&] { return window->renderThread()->isRunning(); }));
    ASSERT_TRUE(pumpUntil([&] { return window->renderThread()->lastKeyFrameHeader().sec != 0; }));

    using namespace player;
    const struct {
        Qt::Key key;
        const char* what;
        int mode;
        bool paused;
    } presses[] = {
        {Qt::Key_K, "K pauses", kModeForward, true},
        {Qt::Key_L, "L plays forwards", kModeForward, false},
        {Qt::Key_L, "L again goes fast", kModeFastForward, false},
        {Qt::Key_J, "J plays backwards", kModeReverse, false},
        {Qt::Key_J, "J again goes fast", kModeFastReverse, false},
        {Qt::Key_Space, "Space pauses", kModeFastReverse, true},
        {Qt::Key_Space, "Space plays on in the same direction", kModeReverse, false},
        {Qt::Key_Right, "Right steps forwards", kModeStepForward, true},
        {Qt::Key_Left, "Left steps back", kModeStepBackward, true},
        {Qt::Key_Space, "Space after a step plays in its direction", kModeReverse, false},
        {Qt::Key_L, "L from reverse plays forwards", kModeForward, false},
    };
    for (const auto& press : presses) {
        QTest::keyClick(list, press.key);
        const Playback now = playbackOf(*window);
        EXPECT_EQ(now.mode, press.mode) << press.what;
        EXPECT_EQ(now.paused, press.paused) << press.what;
    }

    // Page Down goes to the next bank, Page Up back.
    QTest::keyClick(list, Qt::Key_PageDown);
    EXPECT_TRUE(pumpUntil([&] { return window->renderThread()->lastKeyFrameHeader().owner == 1; }));
    QTest::keyClick(list, Qt::Key_PageUp);
    EXPECT_TRUE(pumpUntil([&] { return window->renderThread()->lastKeyFrameHeader().owner == 0; }));
}

TEST(Keyboard, FullScreenMapAndHelpKeys) {
    QTemporaryDir dir;
    auto window = startWindow({dir.path()});
    window->activateWindow();
    // A one-sided wait: a busy machine only makes activation slower.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 60000));

    for (Qt::Key key : {Qt::Key_F, Qt::Key_F11}) {
        QTest::keyClick(window.get(), key);
        EXPECT_TRUE(window->isFullScreenMode()) << key;
        // Escape leaves full screen and, pressed again, never closes the window.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        EXPECT_FALSE(window->isFullScreenMode()) << key;
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->isVisible()) << key;
    }

    const bool mapShown = window->isMapShown();
    QTest::keyClick(window.get(), Qt::Key_M);
    EXPECT_NE(window->isMapShown(), mapShown);
    QTest::keyClick(window.get(), Qt::Key_M);
    EXPECT_EQ(window->isMapShown(), mapShown);

    EXPECT_EQ(window->keyboardHelp(), nullptr);
    QTest::keyClick(window.get(), Qt::Key_F1);
    KeyboardHelpDialog* help = window->keyboardHelp();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->windowTitle(), "Keyboard");
    auto* table = help->findChild<QTableWidget*>("keyTable");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), static_cast<int>(keyBindings().size()));
    for (int row = 0; row < table->rowCount(); ++row) {
        EXPECT_EQ(table->item(row, 0)->text(), keyBindings()[size_t(row)].keyNames);
        EXPECT_FALSE(table->item(row, 1)->text().isEmpty());
    }
    help->grab().save(QDir::tempPath() + "/korvex-keyboard-help.png");
}

} // namespace
} // namespace korvex
