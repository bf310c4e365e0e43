// The bank-media setup dialog against a card written by the forge.
#include "SetupDialog.h"
#include "BankSettingsLayout.h"
#include "ConfigPaths.h"
#include "PasswordCheck.h"
#include "SetupTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <cstring>
#include <functional>

using namespace korvex;
using namespace korvex::setup;
using namespace korvex::setup::test;

namespace {

// The expected byte maps add this offset to each field's position in the settings block.
constexpr int kAt = 512000; // the settings block in the index file

// A 431-byte settings block with values every control can show; unset bytes stay zero. The tests
// read expected control states from it: byte 28 = 36 shows as GMT +09:00, byte 310 = 100 as
// "100Km/h", and byte 12 = 2 as volume 2.
QByteArray cardSettings() {
    QByteArray s(431, '\0');
    s[10] = 2; // 15 FPS
    s[11] = 1;
    s[12] = 2;
    s[13] = s[14] = s[15] = 5;
    s[17] = 0x22;
    s[28] = 36;
    s[29] = 10;
    s[84] = s[85] = s[86] = 5;
    s[88] = 0x60;
    s[91] = 1; // parking LED off
    s[92] = 5; // driving LED blinking at speed 3
    std::memcpy(s.data() + 94, "Fleet Co", 8);
    // Seven characters fill the plate field up to one less than its width.
    std::memcpy(s.data() + 118, "12GA345", 7); // full: width - 1
    s[144] = 60;
    s[308] = 0x40;
    s[310] = 100;
    s[353] = s[354] = s[355] = 5;
    return s;
}

// Looks up a named child and records a failure naming it when absent, so a renamed widget shows up
// by name in the output.
template <typename T> T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(name);
    EXPECT_NE(nullptr, c) << name;
    return c;
}

void pressOk(QDialog& dialog) {
    // Clicking OK is what makes the dialog write the card and the viewer's settings.
    child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
}

// A named fixture so the tests below share SetupTest's helpers and its viewer and shared settings.
class SetupDialogTest : public SetupTest {};

} // namespace

TEST_F(SetupDialogTest, ShowsTheCardsSettings) {
    // writeBankCard returns the index file's path, which readAll reads back and bankContext hands
    // to the dialog.
    const QString index = writeBankCard(cardSettings());
    SetupDialog dialog(bankContext(index));
    dialog.show();
    EXPECT_EQ("Setup", dialog.windowTitle());
    EXPECT_TRUE(child<QRadioButton>(dialog, "recordFrame_mid")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(dialog, "autio_rec_on")->isChecked());
    EXPECT_EQ(2, child<QSlider>(dialog, "volume")->value());
    EXPECT_EQ("GMT +09:00", child<QComboBox>(dialog, "gmt_combo")->currentText());
    EXPECT_TRUE(child<QCheckBox>(dialog, "connect_cam_front")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(dialog, "connect_cam_cam2")->isChecked());
    // Byte 92 = 5 shows as a blinking driving LED at slider 3, and byte 91 = 1 shows as the
    // parking LED off.
    EXPECT_TRUE(child<QRadioButton>(dialog, "led_driving_twinkling")->isChecked());
    EXPECT_EQ(3, child<QSlider>(dialog, "led_driving_slide")->value());
    EXPECT_TRUE(child<QRadioButton>(dialog, "led_parking_off")->isChecked());
    EXPECT_EQ("30 Min", child<QComboBox>(dialog, "autoShutdownTimer_comboBox")->currentText());
    EXPECT_FALSE(child<QCheckBox>(dialog, "overspeed_check")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(dialog, "impact_check")->isChecked());
    EXPECT_EQ("100Km/h", child<QLabel>(dialog, "overSpeedLimit_label")->text());
    EXPECT_EQ("Fleet Co", child<QLineEdit>(dialog, "company_lineEdit")->text());
    EXPECT_EQ("12GA345", child<QLineEdit>(dialog, "license_plate_lineEdit")->text());
    EXPECT_EQ("1.0.1", child<QLineEdit>(dialog, "software_version_lineEdit")->text());
    // The notice stays hidden when the media has a settings block to save to.
    EXPECT_FALSE(child<QLabel>(dialog, "mediaNoticeLabel")->isVisible());
}

TEST_F(SetupDialogTest, OkWithoutChangesLeavesTheCardByteIdentical) {
    // The card's own block, a block of zeros (sliders cannot show 0 for 1..10) and one of
    // noise: none of them may change by a save that changed nothing.
    QByteArray noise(431, '\0');
    // Noise bytes follow (i * 97 + 13) & 0xFF: i = 0 gives 13, i = 1 gives 110, and i = 3 gives
    // 304 & 0xFF = 48.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 97 + 13) & 0xFF);
    for (const QByteArray& settings : {cardSettings(), QByteArray(431, '\0'), noise}) {
        const QString index = writeBankCard(settings);
        const QByteArray before = readAll(index);
        SetupDialog dialog(bankContext(index));
        dialog.show();
        MessageCatcher messages;
        pressOk(dialog);
        EXPECT_EQ(QDialog::Accepted, dialog.result());
        EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
        // The whole index file must match its earlier bytes, not just the settings block.
        EXPECT_EQ(before, readAll(index));
        // lastWrite reports Unchanged when the save found nothing to write.
        EXPECT_EQ(config::CardWriteOutcome::Unchanged, dialog.lastWrite().outcome);
    }
    // The viewer's ini file is written even when the card is left as it was.
    EXPECT_TRUE(QFile::exists(config::configIniPath())); // the viewer's settings are saved
}

TEST_F(SetupDialogTest, EachControlChangesExactlyItsFieldsBytes) {
    struct Case {
        const char* what;
        std::function<void(QDialog&)> change;
        std::map<int, int> bytes; // index file offset -> new byte
    };
    // Each case changes one control on a fresh card and lists every index-file byte that must
    // differ afterwards; an empty map means the file must not change. For example, "Fleet Co" to
    // "Fleet Cx" changes only offset 94 + 7 = 101. "CAM2" turns byte 88 from 0x60 to 0x40 by
    // clearing 0x20. "overspeed on" clears 0x40 in byte 308, and "impact off" sets 0x01 there.
    const std::vector<Case> cases = {
        {"volume", [](QDialog& d) { child<QSlider>(d, "volume")->setValue(4); }, {{kAt + 12, 4}}},
        {"30 FPS",
         [](QDialog& d) { child<QRadioButton>(d, "recordFrame_max")->click(); },
         {{kAt + 10, 3}}},
        {"7.5 FPS",
         [](QDialog& d) { child<QRadioButton>(d, "recordFrame_min")->click(); },
         {{kAt + 10, 4}}},
        {"voice off",
         [](QDialog& d) { child<QRadioButton>(d, "autio_rec_off")->click(); },
         {{kAt + 11, 0}}},
        {"GMT +06:30",
         [](QDialog& d) {
             auto* c = child<QComboBox>(d, "gmt_combo");
             // Selecting by text ties the case to the combo's wording rather than to its item
             // order.
             c->setCurrentIndex(c->findText("GMT +06:30"));
         },
         {{kAt + 28, 27}}},
        {"event ratio",
         [](QDialog& d) { child<QSlider>(d, "event_save_ratio")->setValue(30); },
         {{kAt + 29, 30}}},
        {"auto parking",
         [](QDialog& d) { child<QSlider>(d, "auto_park_time")->setValue(7); },
         {{kAt + 30, 7}}},
        {"quality", [](QDialog& d) { child<QRadioButton>(d, "rec_quality_min")->click(); }, {}},
        {"voltage",
         [](QDialog& d) { child<QComboBox>(d, "voltage_comboBox")->setCurrentIndex(9); },
         {{kAt + 83, 9}}},
        {"parking Z",
         [](QDialog& d) { child<QSlider>(d, "g_sensor_sen_park_z")->setValue(9); },
         {{kAt + 86, 9}}},
        {"CAM4",
         [](QDialog& d) { child<QCheckBox>(d, "connect_cam_cam4")->setChecked(true); },
         {}}, // bit 7 was already clear: connected
        {"CAM2",
         [](QDialog& d) { child<QCheckBox>(d, "connect_cam_cam2")->setChecked(true); },
         {{kAt + 88, 0x40}}},
        {"driving LED speed 5",
         [](QDialog& d) { child<QSlider>(d, "led_driving_slide")->setValue(5); },
         {{kAt + 92, 7}}},
        {"parking LED blink",
         [](QDialog& d) { child<QRadioButton>(d, "led_parking_twinkling")->click(); },
         {{kAt + 91, 3}}},
        {"company",
         [](QDialog& d) { child<QLineEdit>(d, "company_lineEdit")->setText("Fleet Cx"); },
         {{kAt + 101, 'x'}}},
        {"24 Hour",
         [](QDialog& d) { child<QComboBox>(d, "autoShutdownTimer_comboBox")->setCurrentIndex(9); },
         {{kAt + 144, 0x40}, {kAt + 145, 0x0B}}},
        {"overspeed on",
         [](QDialog& d) { child<QCheckBox>(d, "overspeed_check")->setChecked(true); },
         {{kAt + 308, 0}}},
        {"impact off",
         [](QDialog& d) { child<QCheckBox>(d, "impact_check")->setChecked(false); },
         {{kAt + 308, 0x41}}},
        {"overspeed limit",
         [](QDialog& d) { child<QSlider>(d, "overSpeedLimit_Slider")->setValue(120); },
         {{kAt + 310, 120}}},
        {"sharp turn",
         [](QDialog& d) { child<QSlider>(d, "sharpTurn_slider")->setValue(1); },
         {{kAt + 355, 1}}},
        {"miles: the viewer's setting only",
         [](QDialog& d) { child<QRadioButton>(d, "mileRadio")->click(); },
         {}},
    };
    for (const Case& c : cases) {
        const QString index = writeBankCard(cardSettings());
        const QByteArray before = readAll(index);
        SetupDialog dialog(bankContext(index));
        dialog.loadFromCard(); // as showing it does; not shown, so the table runs quickly
        c.change(dialog);
        MessageCatcher messages;
        pressOk(dialog);
        EXPECT_EQ(QDialog::Accepted, dialog.result()) << c.what;
        // differences maps each offset whose byte changed to its new value, which must equal the
        // case's whole map.
        EXPECT_EQ(c.bytes, differences(before, readAll(index))) << c.what;
    }
    // quality 0: byte 81 was 0 already; the last case saved miles
    EXPECT_FALSE(viewer.displayKm);
    // The key is used as spelled. The miles case runs last, so displayKm must now be false in the
    // viewer, in the shared settings and in the ini file.
    EXPECT_FALSE(shared.boolValue("Event/Diaplay_KM", true));
    EXPECT_FALSE(QSettings(config::configIniPath(), QSettings::IniFormat)
                     .value("Event/Diaplay_KM", true)
                     .toBool());
}

TEST_F(SetupDialogTest, FailedWriteShowsTheErrorKeepsTheDialogOpenAndTheCard) {
    const QString index = writeBankCard(cardSettings());
    const QByteArray before = readAll(index);
    SetupDialog dialog(bankContext(index));
    dialog.show();
    child<QSlider>(dialog, "volume")->setValue(4);
    child<QLineEdit>(dialog, "lineEdit_avi")->setText("/somewhere/else");
    MessageCatcher messages;
    // A 4096-byte file size limit lies far below the block's offset 512000, so the card write
    // fails with "File too large". The limit is lifted right after OK so that later writes
    // succeed.
    setFileSizeLimit(4096);
    pressOk(dialog);
    setFileSizeLimit(-1);
    // A failed write keeps the dialog open and leaves it without an Accepted result.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(QDialog::Accepted, dialog.result());
    ASSERT_EQ(1, messages.texts.size());
    EXPECT_TRUE(messages.texts[0].contains("File too large")) << messages.texts[0].toStdString();
    EXPECT_TRUE(messages.texts[0].contains("keeps its previous settings"));
    EXPECT_EQ(before, readAll(index));
    // The viewer's folder is not taken over while the card write fails; the second OK below takes
    // over both.
    EXPECT_NE("/somewhere/else", viewer.aviFolder); // nothing taken over either

    pressOk(dialog); // the card is writable again
    EXPECT_EQ(QDialog::Accepted, dialog.result());
    // Only the volume byte differs: the retry writes what was chosen before the failure.
    EXPECT_EQ((std::map<int, int>{{kAt + 12, 4}}), differences(before, readAll(index)));
    EXPECT_EQ("/somewhere/else", viewer.aviFolder);
}

TEST_F(SetupDialogTest, PasswordChangesAreCheckedAndReachTheCardOnOk) {
    QByteArray settings = cardSettings();
    // Bytes 18 and 19 hold "qz", which the password save must keep; the end of the test checks
    // this.
    settings[18] = 'q';
    settings[19] = 'z';
    // Bytes 20 to 22 get "old" with each character lowered by 20, and the dialog then takes "old"
    // as the current password and refuses "olx".
    for (int i = 0; i < 3; ++i)
        settings[20 + i] = char("old"[i] - 20);
    const QString index = writeBankCard(settings);
    const QByteArray before = readAll(index);
    SetupDialog dialog(bankContext(index));
    dialog.show();
    auto attempt = [&](const QString& current, const QString& fresh, const QString& confirm) {
        child<QLineEdit>(dialog, "current_password_lineEdit")->setText(current);
        child<QLineEdit>(dialog, "new_password_lineEdit")->setText(fresh);
        child<QLineEdit>(dialog, "confirm_password_lineEdit")->setText(confirm);
        MessageCatcher messages;
        // Emits the button's pressed signal directly, and MessageCatcher takes any warning box it
        // raises. lastError then holds the refusal text, or an empty string when the new password
        // was taken.
        QMetaObject::invokeMethod(child<QPushButton>(dialog, "apply_password_btn"), "pressed");
        return dialog.lastError();
    };
    EXPECT_EQ("Incorrect Current password!!", attempt("olx", "new", "new"));
    EXPECT_EQ("Incorrect Defferrent password!!", attempt("old", "new", "neww"));
    // Nine characters are refused, since the index card holds at most 8.
    EXPECT_TRUE(attempt("old", "ninechars", "ninechars").contains("at most 8"));
    const QString dc4 = QString("ab") + QChar(20);
    // A control character (code 20) is refused, and so is the non-ASCII letter below.
    EXPECT_TRUE(attempt("old", dc4, dc4).contains("only letters"));
    EXPECT_TRUE(attempt("old", QString::fromUtf8("caf\xc3\xa9"), QString::fromUtf8("caf\xc3\xa9"))
                    .contains("only letters"));
    // Accepted password changes are held in the dialog until OK.
    EXPECT_EQ(before, readAll(index)); // nothing reaches the card before OK

    EXPECT_EQ("", attempt("old", "8chars!!", "8chars!!"));
    MessageCatcher messages;
    pressOk(dialog);
    EXPECT_EQ(QDialog::Accepted, dialog.result());
    const QByteArray after = readAll(index);
    const QByteArray stored = after.mid(kAt + 20, 8);
    EXPECT_EQ("qz", after.mid(kAt + 18, 2));
    // The eight bytes from offset 20 must now match the new password and no longer the old one.
    EXPECT_TRUE(checkPassword("8chars!!", stored, kPasswordIndexMode));
    EXPECT_FALSE(checkPassword("old", stored, kPasswordIndexMode));
    // Only bytes 18 through 27 of the block may change: the kept "qz" and the eight password
    // bytes.
    for (int i = 0; i < after.size(); ++i)
        if (i < kAt + 18 || i > kAt + 27)
            ASSERT_EQ(before[i], after[i]) << i; // GMT at byte 28 untouched
}

TEST_F(SetupDialogTest, TextFieldsKeepWhatTheCardCanHold) {
    const QString index = writeBankCard(cardSettings());
    SetupDialog dialog(bankContext(index));
    dialog.show();
    auto* company = child<QLineEdit>(dialog, "company_lineEdit");
    company->clear();
    // Sixteen letters typed into the 12-byte company field stop at 11, leaving room for the
    // terminating zero seen in the saved 12 bytes.
    QTest::keyClicks(company, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ("ABCDEFGHIJK", company->text()); // 12-byte field: 11 kept, as shown
    auto* driver = child<QLineEdit>(dialog, "driver_lineEdit");
    driver->clear();
    // Typed one character at a time, as an input method hands them over.
    for (QChar c :
         QString::fromUtf8("\xea\xb9\x80\xec\xb2\xa0\xec\x88\x98\xec\x98\x81\xed\x9d\xac")) {
        // A KeyPress with key 0 that carries only text, one event per character, as an input
        // method sends them.
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(driver, &key);
    }
    // Each of these characters takes three UTF-8 bytes: four fill 12 of the field's 14, and a
    // fifth would need 15, so typing stops at four.
    EXPECT_EQ(4, driver->text().size()); // 3 bytes each: 12 of the 14 the field keeps
    MessageCatcher messages;
    pressOk(dialog);
    EXPECT_EQ(QDialog::Accepted, dialog.result());
    const QByteArray after = readAll(index);
    EXPECT_EQ(QByteArray("ABCDEFGHIJK\0", 12), after.mid(kAt + 94, 12));
    // The 15-byte driver field at offset 127 holds the 12 UTF-8 bytes followed by three zeros.
    EXPECT_EQ(driver->text().toUtf8() + QByteArray(3, '\0'), after.mid(kAt + 127, 15));
}

TEST_F(SetupDialogTest, GetGmtUsesThePcsOffsetFromUtc) {
    // The tests run in Asia/Seoul (UTC+09:00, no daylight saving).
    QByteArray settings = cardSettings();
    // A zero at byte 28 makes the combo show another zone until the button is pressed.
    settings[28] = 0;
    const QString index = writeBankCard(settings);
    SetupDialog dialog(bankContext(index));
    dialog.show();
    // readGMTBtn sets the combo from the PC's current offset from UTC.
    QTest::mouseClick(child<QPushButton>(dialog, "readGMTBtn"), Qt::LeftButton);
    EXPECT_EQ("GMT +09:00", child<QComboBox>(dialog, "gmt_combo")->currentText());
    const QByteArray before = readAll(index);
    MessageCatcher messages;
    pressOk(dialog);
    // Only byte 28 changes, and it becomes 36, the same value the card block uses for GMT +09:00.
    EXPECT_EQ((std::map<int, int>{{kAt + 28, 36}}), differences(before, readAll(index)));
}

TEST_F(SetupDialogTest, MediaWithoutSettingsSayWhatCannotBeSaved) {
    // Without an index the dialog has nowhere to write recorder settings.
    SetupContext context; // an archive: no index
    context.viewer = &viewer;
    context.shared = &shared;
    SetupDialog dialog(context);
    dialog.show();
    auto* notice = child<QLabel>(dialog, "mediaNoticeLabel");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().contains("cannot be saved"));
    child<QSlider>(dialog, "volume")->setValue(1);
    child<QCheckBox>(dialog, "mirror_cam2")->setChecked(true);
    MessageCatcher messages;
    pressOk(dialog);
    // Exactly one message says the recorder settings cannot be saved. The volume change is
    // dropped, while the cam2 mirror, a viewer setting, is still kept in memory and in the ini
    // file.
    ASSERT_EQ(1, messages.texts.size());
    EXPECT_TRUE(messages.texts[0].contains("cannot be saved"));
    EXPECT_TRUE(viewer.mirror[1]); // the viewer's own settings still saved
    EXPECT_TRUE(QSettings(config::configIniPath(), QSettings::IniFormat)
                    .value("Viewer/Mirror_Cam2")
                    .toBool());
}

TEST_F(SetupDialogTest, DefaultsResetTheRecorderControls) {
    const QString index = writeBankCard(cardSettings());
    SetupDialog dialog(bankContext(index));
    dialog.show();
    QTest::mouseClick(child<QPushButton>(dialog, "defaultBtn"), Qt::LeftButton);
    // setupDefaults(1) supplies the expected volume; the company field keeps "Fleet Co" because
    // Defaults leaves it as it was.
    const config::SetupSettings d = config::setupDefaults(1);
    EXPECT_EQ(d.intValue("System/Volume"), child<QSlider>(dialog, "volume")->value());
    EXPECT_TRUE(child<QCheckBox>(dialog, "overspeed_check")->isChecked());
    EXPECT_EQ("Fleet Co", child<QLineEdit>(dialog, "company_lineEdit")->text());
}

TEST_F(SetupDialogTest, Screenshots) {
    const QString index = writeBankCard(cardSettings());
    SetupDialog dialog(bankContext(index));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* tabs = child<QTabWidget>(dialog, "tabWidget");
    const char* names[] = {"system", "event", "viewer", "information"};
    // Exactly four tabs keep the names array in step with the tab index.
    ASSERT_EQ(4, tabs->count());
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        // processEvents lets the newly chosen tab lay out and paint before the screenshot.
        QApplication::processEvents();
        screenshot(dialog, QString("setup-%1").arg(names[i]));
    }
}
