// The window's Setup button: the dialog that fits the media, and what OK changes at once.
#include "ControlMenuWidget.h"
#include "DeviceConfigFile.h"
#include "Forge.h"
#include "KorvexViewerMainDialog.h"
#include "PaneManager.h"
#include "Reader.h"
#include "SetupDialog.h"
#include "SetupPelmoDialog.h"
#include "TopMenuWidget.h"
#include "WindowDriving.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace korvex {
namespace {

// Returns an empty array when the file cannot be opened.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Presses Setup; `inDialog` runs on the dialog once it is open, then OK is pressed.
template <typename Dialog>
bool runSetup(KorvexViewerMainDialog& window, const std::function<void(Dialog&)>& inDialog) {
    // seen stays false when the modal that opens is not a Dialog. In that case the modal is closed
    // so the Setup click returns, and the caller's EXPECT_TRUE fails.
    bool seen = false;
    // The timer is armed before the click because the dialog runs modally and blocks the click.
    // The callback fires 50 ms later inside the dialog's own event loop and is not retried, so a
    // slower dialog counts as not seen.
    QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        seen = true;
        inDialog(*dialog);
        const QString dir = QString::fromLocal8Bit(qgetenv("KORVEX_SCREENSHOT_DIR"));
        if (!dir.isEmpty())
            dialog->grab().save(dir + "/setup-in-window-" + dialog->objectName() + ".png");
        // OK is pressed after the grab so the screenshot shows the edited values. Closing the
        // dialog is what lets the click below return.
        dialog->template findChild<QDialogButtonBox*>("buttonBox")
            ->button(QDialogButtonBox::Ok)
            ->click();
    });
    // This returns only after the dialog has closed, so seen is final here.
    window.topMenu()->findChild<QPushButton*>("btnSetup")->click();
    return seen;
}

// After OK, the unit label changes from Km/h to MPH and pane 0's mirror flag becomes 1 without
// reopening the card. The volume of 3 shows up at offset 512000+12 of the index file, while its
// first 512000 bytes stay unchanged.
TEST(SetupWindow, BankCardOpensSetupDialogAndOkAppliesUnitAndMirroringAtOnce) {
    QTemporaryDir dir;
    forge::BankCardLayout card;
    forge::ForgeBank bank;
    bank.serial = 1;
    bank.startTime = 1797057000;
    bank.durationSec = 1;
    bank.framesPerChannel = 5;
    card.banks.push_back(bank);
    ASSERT_EQ(0, forge::writeBankCard(dir.path(), card));
    auto window = test::startWindow({dir.path()});
    ASSERT_EQ(kBankMedia, window->mediaKind());
    auto* unit = window->controlMenu()->findChild<QLabel*>("kmLabel");
    ASSERT_NE(nullptr, unit);
    EXPECT_EQ("Km/h", unit->text());
    // Taken before the dialog opens, as the baseline for the comparison of the unchanged prefix.
    const QByteArray before = readAll(dir.path() + "/index.dav");

    EXPECT_TRUE(runSetup<setup::SetupDialog>(*window, [](setup::SetupDialog& d) {
        d.findChild<QRadioButton*>("mileRadio")->click();
        d.findChild<QCheckBox*>("mirror_front")->setChecked(true);
        d.findChild<QSlider*>("volume")->setValue(3);
    }));
    EXPECT_EQ("MPH", unit->text());
    EXPECT_EQ(1, window->paneManager()->mirrorFlag(0));
    const QByteArray after = readAll(dir.path() + "/index.dav");
    EXPECT_EQ(3, after[512000 + 12]);
    EXPECT_EQ(before.left(512000), after.left(512000));
}

// The card's block is all zeros except volume 1. The dialog must show that value, and after OK the
// new volume of 4 must reach three places: the card's config file, the reader's copy and a ".mod"
// file beside the config.
TEST(SetupWindow, PerRecordingCardOpensSetupPelmoDialogOnTheCardsOwnBlock) {
    QTemporaryDir dir;
    forge::RecordingCardLayout card;
    QByteArray block(forge::kConfigBlockSize, '\0');
    block[13552] = 1; // volume 1
    card.configBlock = block;
    forge::ForgeRecording r;
    r.start = QDateTime::fromSecsSinceEpoch(1797057010);
    card.recordings.push_back(r);
    ASSERT_EQ(0, forge::writeRecordingCard(dir.path(), card));
    auto window = test::startWindow({dir.path()});
    ASSERT_EQ(kRecordingMedia, window->mediaKind());

    // -1 marks that the dialog callback never ran.
    int shownVolume = -1;
    EXPECT_TRUE(runSetup<setup::SetupPelmoDialog>(*window, [&](setup::SetupPelmoDialog& d) {
        shownVolume = d.findChild<QSlider*>("volume")->value();
        d.findChild<QSlider*>("volume")->setValue(4);
    }));
    EXPECT_EQ(1, shownVolume); // the card's value, not the PC's local copy
    const QString config = dir.path() + "/Config/DudadIda.cfg";
    std::vector<uint8_t> onCard(config::kDeviceConfigSize);
    ASSERT_EQ(0, config::readMediaConfig(config, onCard.data()));
    EXPECT_EQ(4, onCard[13552]);
    EXPECT_EQ(4, window->reader()->deviceConfig()[13552]); // the store's copy follows
    // The ".mod" file appearing next to the config is part of what OK is expected to produce.
    EXPECT_TRUE(QFile::exists(config + ".mod"));
}

} // namespace
} // namespace korvex
