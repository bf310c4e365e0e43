// The user's case at the window: a card of four or eight channels playing, each channel shown
// alone by its layout button, then the grid again. Every pane must show the same instant as
// channel 1's, and playback must keep to 1x.
#include "Forge.h"
#include "KorvexGLWidget.h"
#include "KorvexViewerMainDialog.h"
#include "PaneManager.h"
#include "TopMenuWidget.h"
#include "WindowDriving.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <array>

namespace korvex {
namespace {

using test::doubleClickRow;
using test::pumpUntil;
using test::startWindow;

constexpr int64_t kStart = 1797057000; // 2026-12-12 06:30:00 UTC
constexpr int64_t kInterval = 34;      // ms, one picture at 30 per second rounded up

QString writeCard(const QString& root, int channels) {
    forge::BankCardLayout layout;
    layout.channelCount = static_cast<uint8_t>(channels);
    layout.bankSize = 8 << 20;
    layout.payloads = forge::encodedPayloadSource();
    forge::ForgeBank bank;
    bank.serial = 1;
    bank.startTime = static_cast<int32_t>(kStart);
    bank.durationSec = 20;
    bank.channels = channels;
    bank.channelInfo = static_cast<uint8_t>(channels);
    bank.framesPerChannel = 20 * 30;
    bank.keyFrameInterval = 10;
    bank.audio = false;
    for (int c = 0; c < channels; ++c)
        bank.resolution[c] = 1; // small pictures: every channel decodes in time
    layout.banks.push_back(bank);
    EXPECT_EQ(forge::writeBankCard(root, layout), 0);
    return root;
}

int64_t shownMs(const KorvexGLWidget& surface) {
    return int64_t{surface.captureSec()} * 1000 + surface.captureUsec() / 1000;
}

void click(QPushButton* button) {
    ASSERT_TRUE(button->isVisible());
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

TEST(PanesInStep, EveryPaneFollowsChannelOneAfterAChannelWasShownAlone) {
    for (int channels : {4, 8}) {
        SCOPED_TRACE(channels);
        QTemporaryDir dir;
        auto window = startWindow({writeCard(dir.path(), channels)});
        PaneManager* panes = window->paneManager();
        const auto& buttons = window->topMenu()->layoutButtons();
        QPushButton* grid = buttons[channels == 4 ? 9 : 10];
        doubleClickRow(*window, 0);
        ASSERT_TRUE(pumpUntil([&] {
            for (int c = 0; c < channels; ++c)
                if (!panes->pictureSeen(c))
                    return false;
            return true;
        }));

        for (int alone = 1; alone < channels; ++alone) {
            SCOPED_TRACE(alone + 1);
            click(buttons[size_t(alone)]);
            ASSERT_EQ(panes->layoutMode(), 0);
            ASSERT_EQ(panes->selectedIndex(), alone);
            const int64_t enteredAt = shownMs(*panes->surface(alone));
            ASSERT_TRUE(
                pumpUntil([&] { return shownMs(*panes->surface(alone)) > enteredAt + 300; }));

            click(grid);
            // Each pane shows a picture shown after the return.
            std::array<int64_t, 8> before{};
            for (int c = 0; c < channels; ++c)
                before[size_t(c)] = shownMs(*panes->surface(c));
            ASSERT_TRUE(pumpUntil([&] {
                for (int c = 0; c < channels; ++c)
                    if (shownMs(*panes->surface(c)) <= before[size_t(c)] + 100)
                        return false;
                return true;
            }));
            // Then, whenever the panes are looked at, each shows channel 1's instant: within
            // three picture intervals at every look (a busy machine may present a channel a
            // pass or two late; losing step costs a whole group of pictures, 333 ms), and
            // within one interval at some look.
            int inStep = 0;
            for (int look = 0; look < 10; ++look) {
                QTest::qWait(50);
                const int64_t first = shownMs(*panes->surface(0));
                int64_t worst = 0;
                for (int c = 1; c < channels; ++c) {
                    const int64_t apart = std::llabs(shownMs(*panes->surface(c)) - first);
                    worst = std::max(worst, apart);
                    EXPECT_LE(apart, 3 * kInterval)
                        << "channel " << c + 1 << " shows " << shownMs(*panes->surface(c))
                        << ", channel 1 shows " << first;
                }
                inStep += worst <= kInterval ? 1 : 0;
            }
            EXPECT_GT(inStep, 0) << "no look found every pane within one picture of channel 1";
        }
        // The clock kept to 1x: over three seconds of wall time no more than 4.5 s of capture.
        QElapsedTimer wall;
        wall.start();
        const int64_t from = shownMs(*panes->surface(0));
        QTest::qWait(3000);
        EXPECT_LE(shownMs(*panes->surface(0)) - from, wall.elapsed() * 3 / 2);
        window->close();
    }
}

} // namespace
} // namespace korvex
