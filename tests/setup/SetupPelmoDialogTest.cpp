// The per-recording setup dialog against a card written by the forge: the card's own
// Config/DudadIda.cfg is what it shows and saves.
#include "SetupPelmoDialog.h"
#include "DeviceConfigFile.h"
#include "MediaConfigWriter.h"
#include "PasswordCheck.h"
#include "SetupTestSupport.h"

#include "DarkStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <functional>

using namespace korvex;
using namespace korvex::setup;
using namespace korvex::setup::test;

namespace {

// Writes v low byte first: put32(b, 1720, 36) gives 24 00 00 00. Through uint32 a negative value
// is written in two's complement, so -38 gives DA FF FF FF.
void put32(QByteArray& b, int at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((uint32_t(v) >> (8 * i)) & 0xFF);
}

// A card configuration with every field the dialog shows set to something it can show, a
// recording profile of three entries (the middle one of kind 2, without quality), the
// object-detection area with recorder bits above its x values, and bytes the dialog does not
// know set to noise.
QByteArray cardBlock() {
    // 19008 bytes is the block that digestValid hashes; the saved file carries a digest after it.
    QByteArray b(19008, '\0');
    // Every seventh byte gets its offset's low seven bits as noise that a save must carry through;
    // the put32 calls below overwrite some of them.
    for (int i = 0; i < b.size(); i += 7)
        b[i] = char(i & 0x7F);
    put32(b, 1720, 36);
    put32(b, 1736, 3);
    // Three profile entries lie 304 bytes apart from offset 1748, and entry 1 alone has kind 2.
    for (int e = 0; e < 3; ++e) {
        const int at = 1748 + e * 304;
        put32(b, at, e == 1 ? 2 : 1);
        put32(b, at + 16, 1);
        put32(b, at + 20, 1);
        put32(b, at + 32, 1);
        put32(b, at + 36, 5);
    }
    put32(b, 4428, 10);
    for (int at : {12032, 12096, 12160, 12224})
        put32(b, at, at == 12032 ? 1 : 0);
    put32(b, 13544, 1);
    put32(b, 13552, 2);
    put32(b, 13592, 3);
    put32(b, 13628, 5);
    put32(b, 13636, 60);
    for (int at = 13640; at <= 13672; at += 4)
        put32(b, at, 5);
    put32(b, 13684, 1);
    put32(b, 13688, 90);
    b[17168] = char(0x3F);
    b[17300] = 1;
    b[17301] = 0;
    b[17302] = 1;
    put32(b, 17380, 120);
    put32(b, 17384, 250);
    put32(b, 17388, 280);
    b[17664] = 0;
    b[17665] = 0;
    b[17666] = 1;
    b[17667] = 1;
    // The bits 0x80800000 above the x value 40 must survive a save; the recognition test checks
    // byte 17679 for 0x80.
    put32(b, 17676, int32_t(0x80800000u | 40));
    put32(b, 17680, 30);
    put32(b, 17684, int32_t(0x80800000u | 400));
    put32(b, 17688, 250);
    put32(b, 18336, 500);
    put32(b, 18340, 300);
    put32(b, 18344, 2);
    put32(b, 18348, 1);
    return b;
}

template <typename T> T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(name);
    EXPECT_NE(nullptr, c) << name;
    return c;
}

void pressOk(QDialog& dialog) {
    child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
}

// A saved file is the 19008-byte block followed by 128 bytes, whose first 32 are the block's MD5
// in lowercase hex.
bool digestValid(const QByteArray& file) {
    return file.size() == 19136 &&
           QCryptographicHash::hash(file.left(19008), QCryptographicHash::Md5).toHex() ==
               file.mid(19008, 32);
}

// A still with a known colour, as pane 0 would give it.
QImage roadStill() {
    // Blue above y = 400 and grey below, so the green lines drawn by the dialog stand out against
    // both.
    QImage image(1280, 720, QImage::Format_ARGB32);
    image.fill(QColor(60, 60, 140));
    QPainter p(&image);
    p.fillRect(0, 400, 1280, 320, QColor(90, 90, 90));
    return image;
}

class SetupPelmoDialogTest : public SetupTest {};

} // namespace

TEST_F(SetupPelmoDialogTest, ShowsTheCardsOwnConfiguration) {
    const QString config = writeRecordingCard(cardBlock());
    SetupPelmoDialog dialog(recordingContext(config));
    dialog.show();
    EXPECT_TRUE(child<QRadioButton>(dialog, "rec_quality_mid")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(dialog, "recordFrame_mid")->isChecked());
    EXPECT_EQ("GMT +09:00", child<QComboBox>(dialog, "gmt_combo")->currentText());
    EXPECT_EQ(3, child<QComboBox>(dialog, "voltage_comboBox")->currentIndex());
    EXPECT_EQ("30 Min", child<QComboBox>(dialog, "autoShutdownTimer_comboBox")->currentText());
    EXPECT_TRUE(child<QRadioButton>(dialog, "led_driving_twinkling")->isChecked());
    // The card's 500 at offset 18336 shows as slider position 2.
    EXPECT_EQ(2, child<QSlider>(dialog, "led_driving_slide")->value()); // 500 ms
    EXPECT_TRUE(child<QRadioButton>(dialog, "led_parking_on")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(dialog, "emergency_check")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(dialog, "overspeed_check")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(dialog, "fcw_check")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(dialog, "ldws_check")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(dialog, "person")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(dialog, "bike")->isChecked());
    EXPECT_EQ("90Km/h", child<QLabel>(dialog, "overSpeedLimit_label")->text());
    // This dialog's company field takes up to 64 characters.
    EXPECT_EQ(64, child<QLineEdit>(dialog, "company_lineEdit")->maxLength());
}

TEST_F(SetupPelmoDialogTest, OkWithoutChangesLeavesTheCardByteIdentical) {
    for (const QByteArray& block : {cardBlock(), QByteArray(19008, '\0')}) {
        // Written with "sesame" as the password, so an unchanged save must also keep the password
        // bytes and the digest.
        const QString config = writeRecordingCard(block, "sesame");
        const QByteArray before = readAll(config);
        SetupPelmoDialog dialog(recordingContext(config));
        dialog.show();
        MessageCatcher messages;
        pressOk(dialog);
        EXPECT_EQ(QDialog::Accepted, dialog.result());
        EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
        EXPECT_EQ(before, readAll(config));
        // A save that changed nothing leaves no mod marker.
        EXPECT_FALSE(QFile::exists(config::modMarkerPath(config)));
    }
}

TEST_F(SetupPelmoDialogTest, EachControlChangesExactlyItsFieldsBytes) {
    // Offsets of profile entries 0 and 2; entry 1, of kind 2 without quality, must stay untouched.
    const int e0 = 1748, e2 = 1748 + 2 * 304;
    struct Case {
        const char* what;
        std::function<void(QDialog&)> change;
        std::map<int, int> bytes; // block offset -> new byte
    };
    // Each case changes one control and lists block offsets with the bytes they must hold
    // afterwards. For example, "quality high" writes 2 at offsets 16 and 32 of entries 0 and 2
    // only. "GMT -09:30" writes int32 -38 at 1720. "driving LED fastest" writes 200 over 500 (F4
    // 01), so both low bytes change. "overspeed event" sets 0x40 in 0x3F, giving 0x7F.
    const std::vector<Case> cases = {
        {"volume", [](QDialog& d) { child<QSlider>(d, "volume")->setValue(4); }, {{13552, 4}}},
        {"voice",
         [](QDialog& d) { child<QRadioButton>(d, "autio_rec_off")->click(); },
         {{13544, 0}}},
        {"quality high",
         [](QDialog& d) { child<QRadioButton>(d, "rec_quality_max")->click(); },
         {{e0 + 16, 2}, {e0 + 32, 2}, {e2 + 16, 2}, {e2 + 32, 2}}},
        {"30 FPS",
         [](QDialog& d) { child<QRadioButton>(d, "recordFrame_max")->click(); },
         {{e0 + 20, 0}, {e0 + 36, 4}, {e2 + 20, 0}, {e2 + 36, 4}}},
        {"CAM3",
         [](QDialog& d) { child<QCheckBox>(d, "connect_cam_cam3")->setChecked(true); },
         {{12160, 1}}},
        {"event ratio",
         [](QDialog& d) { child<QSlider>(d, "event_save_ratio")->setValue(20); },
         {{4428, 20}}},
        {"voltage",
         [](QDialog& d) { child<QComboBox>(d, "voltage_comboBox")->setCurrentIndex(0); },
         {{13592, 0}}},
        {"24 Hour",
         [](QDialog& d) { child<QComboBox>(d, "autoShutdownTimer_comboBox")->setCurrentIndex(9); },
         {{13636, 0x40}, {13637, 0x0B}}},
        {"driving Y",
         [](QDialog& d) { child<QSlider>(d, "g_sensor_sen_dri_y")->setValue(8); },
         {{13648, 8}}},
        {"sudden acceleration",
         [](QDialog& d) { child<QSlider>(d, "suddenAcceleration_Slider")->setValue(2); },
         {{13664, 2}}},
        {"miles", [](QDialog& d) { child<QRadioButton>(d, "mileRadio")->click(); }, {{13684, 0}}},
        {"overspeed event",
         [](QDialog& d) { child<QCheckBox>(d, "overspeed_check")->setChecked(true); },
         {{17168, 0x7F}}},
        {"LDWS",
         [](QDialog& d) { child<QCheckBox>(d, "ldws_check")->setChecked(true); },
         {{17301, 1}}},
        {"person off",
         [](QDialog& d) { child<QCheckBox>(d, "person")->setChecked(false); },
         {{17664, 1}}},
        {"parking LED blink",
         [](QDialog& d) { child<QRadioButton>(d, "led_parking_twinkling")->click(); },
         {{18348, 2}}},
        {"driving LED fastest",
         [](QDialog& d) { child<QSlider>(d, "led_driving_slide")->setValue(5); },
         {{18336, 200}, {18337, 0}}},
        {"GMT",
         [](QDialog& d) {
             auto* c = child<QComboBox>(d, "gmt_combo");
             c->setCurrentIndex(c->findText("GMT -09:30"));
         },
         {{1720, 0xDA}, {1721, 0xFF}, {1722, 0xFF}, {1723, 0xFF}}},
    };
    for (const Case& c : cases) {
        const QString config = writeRecordingCard(cardBlock());
        const QByteArray before = readAll(config);
        // Removing any marker first means the marker checked below can only come from this save.
        QFile::remove(config::modMarkerPath(config));
        SetupPelmoDialog dialog(recordingContext(config));
        dialog.loadFromCard(); // as showing it does; not shown, so the table runs quickly
        c.change(dialog);
        MessageCatcher messages;
        pressOk(dialog);
        EXPECT_EQ(QDialog::Accepted, dialog.result()) << c.what;
        const QByteArray after = readAll(config);
        // The digest after the block must match the newly written block.
        EXPECT_TRUE(digestValid(after)) << c.what;
        std::map<int, int> expected = c.bytes;
        // A case may list a whole field while some of its bytes already held the new value; those
        // bytes are dropped, since differences reports only changed bytes.
        for (auto it = expected.begin(); it != expected.end();) // bytes that were equal already
            it = uint8_t(before[it->first]) == it->second ? expected.erase(it) : std::next(it);
        EXPECT_EQ(expected, differences(before.left(19008), after.left(19008))) << c.what;
        // After a save that changed something, the marker file holds exactly "config::1 ".
        EXPECT_EQ(QByteArray("config::1 "), readAll(config::modMarkerPath(config))) << c.what;
        std::vector<uint8_t> reread(19008);
        EXPECT_EQ(0, config::readMediaConfig(config, reread.data()));
        // readMediaConfig returns 0 on this file, and the block it reads must equal savedBlock,
        // the block the dialog hands on.
        EXPECT_EQ(reread, dialog.savedBlock()) << c.what; // what the window gives the store
    }
}

TEST_F(SetupPelmoDialogTest, FailedWriteShowsTheErrorAndKeepsTheOldFile) {
    const QString config = writeRecordingCard(cardBlock());
    const QByteArray before = readAll(config);
    SetupPelmoDialog dialog(recordingContext(config));
    dialog.show();
    child<QSlider>(dialog, "volume")->setValue(0);
    MessageCatcher messages;
    // An 8192-byte limit lies below the file's 19136 bytes, so the write fails. The message names
    // the config path, and the old file stays with no marker.
    setFileSizeLimit(8192);
    pressOk(dialog);
    setFileSizeLimit(-1);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(1, messages.texts.size());
    EXPECT_TRUE(messages.texts[0].contains(config)) << messages.texts[0].toStdString();
    EXPECT_TRUE(messages.texts[0].contains("keeps its previous settings"));
    EXPECT_EQ(before, readAll(config));
    EXPECT_FALSE(QFile::exists(config::modMarkerPath(config)));
}

TEST_F(SetupPelmoDialogTest, PasswordOfSixteenPrintableCharactersAtMost) {
    const QString config = writeRecordingCard(cardBlock(), "sesame");
    SetupPelmoDialog dialog(recordingContext(config));
    dialog.show();
    auto attempt = [&](const QString& current, const QString& fresh) {
        child<QLineEdit>(dialog, "current_password_lineEdit")->setText(current);
        child<QLineEdit>(dialog, "new_password_lineEdit")->setText(fresh);
        child<QLineEdit>(dialog, "confirm_password_lineEdit")->setText(fresh);
        MessageCatcher messages;
        QMetaObject::invokeMethod(child<QPushButton>(dialog, "apply_password_btn"), "pressed");
        return dialog.lastError();
    };
    // An empty current password is refused, because the card was written with "sesame".
    EXPECT_EQ("Incorrect Current password!!", attempt("", "x"));
    EXPECT_TRUE(attempt("sesame", "seventeen chars!!").contains("at most 16"));
    EXPECT_TRUE(attempt("sesame", QString::fromUtf8("\xc3\xa9t\xc3\xa9")).contains("only letters"));
    // Sixteen printable characters are taken, while seventeen and non-ASCII letters are refused.
    EXPECT_EQ("", attempt("sesame", "sixteen chars!!!"));
    MessageCatcher messages;
    pressOk(dialog);
    const QByteArray after = readAll(config);
    EXPECT_TRUE(digestValid(after));
    // The new password sits in the 16 bytes from offset 8 and is checked in config mode with
    // kConfigPasswordKey.
    const QByteArray stored = after.mid(8, 16);
    EXPECT_TRUE(checkPassword("sixteen chars!!!", stored, kPasswordConfigMode,
                              QByteArray(kConfigPasswordKey)));
}

TEST_F(SetupPelmoDialogTest, RecognitionLinesAndAreaAreDrawnOnTheStillAndSaved) {
    const QString config = writeRecordingCard(cardBlock());
    SetupContext context = recordingContext(config);
    bool frameShown = false;
    // Returns a null image until frameShown is set, standing for no frame in pane 0.
    context.still = [&] { return frameShown ? roadStill() : QImage(); };
    SetupPelmoDialog dialog(std::move(context));
    dialog.show();
    auto* tabs = child<QTabWidget>(dialog, "main_menu");
    // Index 4 is the recognition tab, the fifth name in Screenshots.
    tabs->setCurrentIndex(4);
    auto* picture = child<QLabel>(dialog, "RecognitionImage");

    // Without a shown frame nothing is drawn and nothing changes.
    QTest::mouseClick(child<QPushButton>(dialog, "CenterLaneButton"), Qt::LeftButton);
    // With no still the button draws nothing and shows no slider.
    EXPECT_EQ(nullptr, picture->pixmap());
    EXPECT_FALSE(child<QSlider>(dialog, "Centerlane_Slider")->isVisible());

    frameShown = true;
    QTest::mouseClick(child<QPushButton>(dialog, "CenterLaneButton"), Qt::LeftButton);
    auto* centre = child<QSlider>(dialog, "Centerlane_Slider");
    EXPECT_TRUE(centre->isVisible());
    // The slider starts from the card's 250 at offset 17384.
    EXPECT_EQ(250, centre->value());
    centre->setValue(256);
    QImage drawn = picture->pixmap()->toImage();
    EXPECT_EQ(QSize(512, 320), drawn.size());
    // The preview is 512 by 320; the centre line moved to 256 is drawn in green at x = 256 and not
    // at x = 200.
    EXPECT_EQ(QColor(Qt::green), drawn.pixelColor(256, 100));
    EXPECT_NE(QColor(Qt::green), drawn.pixelColor(200, 100));

    // Bonnet, then Vanish: the slider then moves the vanish line only.
    QTest::mouseClick(child<QPushButton>(dialog, "BonnetLineButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(dialog, "VanishLanesButton"), Qt::LeftButton);
    auto* line = child<QSlider>(dialog, "BonnetVanish_Slider");
    // After Bonnet and then Vanish, the slider holds the vanish line's 120 from offset 17380 and
    // moves only that line.
    EXPECT_EQ(120, line->value());
    line->setValue(140);
    EXPECT_EQ(QColor(Qt::green), picture->pixmap()->toImage().pixelColor(300, 140));

    // A drag from (400, 300) to (100, 50) over the picture sets the area, normalised.
    QTest::mouseClick(child<QPushButton>(dialog, "ObjectDetectButton"), Qt::LeftButton);
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(400, 300));
    // A move with the left button held between press and release, so the drag is followed.
    QMouseEvent move(QEvent::MouseMove, QPointF(250, 150), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(picture, &move);
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(100, 50));
    // The drag went up and to the left, yet the area comes back with left and top as the smaller
    // values.
    const QRect area = dialog.detectAreaInPreview();
    EXPECT_NEAR(100, area.left(), 2);
    EXPECT_NEAR(50, area.top(), 2);
    EXPECT_NEAR(400, area.right(), 2);
    EXPECT_NEAR(300, area.bottom(), 2);
    // A release outside the picture keeps the area.
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(10, 10));
    // A release at x = 600 lies beyond the 512-wide picture, so the area stays as it was.
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(600, 10));
    EXPECT_EQ(area, dialog.detectAreaInPreview());
    screenshot(dialog, "setup-pelmo-recognition-area");

    const QByteArray before = readAll(config);
    MessageCatcher messages;
    pressOk(dialog);
    ASSERT_EQ(QDialog::Accepted, dialog.result());
    const QByteArray after = readAll(config);
    // The save maps the preview area with x times 7/8 and y times 288/320: left 100 gives 87, top
    // 50 gives 45, right 400 gives 350 = 0x15E (bytes 5E 01) and bottom 300 gives 270 = 0x10E (0E
    // 01). The centre line's 256 = 0x100 replaces 250 = 0xFA, so byte 17384 becomes 0 and byte
    // 17385 becomes 1.
    const std::map<int, int> expected = {
        {17380, 140}, // vanish line
        {17385, 1},   // centre lane 256 (was 250)
        {17384, 0},
        {17676, 100 * 7 / 8}, // left, the recorder bits above kept
        {17680, 50 * 288 / 320},
        {17684, 94}, // 350 = 0x15E
        {17685, 1},
        {17688, 14}, // 270 = 0x10E
        {17689, 1},
    };
    std::map<int, int> want;
    // Keeps only the bytes whose value changes; for example 17685 already held 0x01 from 400 =
    // 0x190, so it drops out.
    for (const auto& [at, byte] : expected)
        if (uint8_t(before[at]) != byte)
            want[at] = byte;
    EXPECT_EQ(want, differences(before.left(19008), after.left(19008)));
    // The top byte of the left x keeps the 0x80 that was there before.
    EXPECT_EQ(uint8_t(0x80), uint8_t(after[17679]));
}

TEST_F(SetupPelmoDialogTest, Screenshots) {
    const QString config = writeRecordingCard(cardBlock());
    SetupPelmoDialog dialog(recordingContext(config));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* tabs = child<QTabWidget>(dialog, "main_menu");
    // Exactly five tabs keep the names array in step with the tab index.
    ASSERT_EQ(5, tabs->count());
    const char* names[] = {"system", "event", "viewer", "information", "recognition"};
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        screenshot(dialog, QString("setup-pelmo-%1").arg(names[i]));
    }
}

int main(int argc, char** argv) {
    // The application must exist before the style is set and any widget is built.
    QApplication app(argc, argv);
    // The dialogs are seen and driven in the look the viewer gives them.
    QApplication::setStyle(new korvex::DarkStyle);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
