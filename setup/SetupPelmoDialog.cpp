/*
 * Setup dialog for the device configuration block. It renames the shared dialog keys to the
 * block's own section names, writes through writeCardDeviceConfig and changes the password in the
 * configuration form. Its recognition tab places a centre lane, a bonnet line and a vanish line
 * with sliders, and drags an object-detection rectangle, all drawn on a still taken from
 * context_.still. The lines are kept in preview pixels, while the area is kept in the recorder's
 * grid and scaled to the preview only for drawing. readExtraValues and loadExtraValues carry these
 * values in and out of the settings snapshot.
 */
#include "SetupPelmoDialog.h"

#include "DeviceBlockLayout.h"

#include "ui_SetupPelmoDialog.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>

namespace korvex::setup {

namespace {

constexpr int kW = config::kPreviewWidth;
constexpr int kH = config::kPreviewHeight;

// The recorder keeps the area in a 448 x 288 grid; the preview is 512 x 320.
int gridX(int previewX) {
    // Integer division truncates. Preview x 511 gives 511*448/512 = 447, and previewX(447) gives
    // 510, so a round trip can lose a pixel. Preview x 256 maps to 224 and back exactly.
    return previewX * config::kDetectGridWidth / kW;
}
int gridY(int previewY) {
    return previewY * config::kDetectGridHeight / kH;
}
int previewX(int x) {
    return x * kW / config::kDetectGridWidth;
}
int previewY(int y) {
    return y * kH / config::kDetectGridHeight;
}

// Dialog keys the device configuration names after its own sections.
const std::pair<const char*, const char*> kAliases[] = {
    {"System/VoiceRecord", "Record/AudioSave"},
    {"System/AutoParking", "Power/AutoParkingValue"},
    {"System/Voltage", "Power/VoltageValue"},
    {"System/AutoShutdownTimer", "Power/AutoShurtDownId"},
    {"Event/EventRecordRatio", "Storage/Ratio"},
};

} // namespace

SetupPelmoDialog::SetupPelmoDialog(SetupContext context, QWidget* parent)
    : SetupDialogBase(std::move(context), parent), ui(std::make_unique<Ui::SetupPelmoDialog>()) {
    // initialiseControls needs the form that setupUi builds. Both sliders stay hidden until a line
    // button picks one. The filter on the picture label feeds eventFilter, and with tracking off a
    // MouseMove arrives only while a button is held, which is all a drag needs.
    ui->setupUi(this);
    initialiseControls();
    ui->Centerlane_Slider->hide();
    ui->BonnetVanish_Slider->hide();
    ui->RecognitionImage->installEventFilter(this);
    ui->RecognitionImage->setMouseTracking(false);
}

SetupPelmoDialog::~SetupPelmoDialog() = default;

const config::SettingsLayout& SetupPelmoDialog::layout() const {
    return config::deviceBlockLayout();
}

config::SetupSettings SetupPelmoDialog::dialogValues(const config::SetupSettings& block) const {
    // Starts from every block key, then adds each alias under its dialog key. Quality is read from
    // the driving field only, and the driving frame code becomes the dialog's frame; the frame is
    // left empty when the block has none.
    config::SetupSettings s = block;
    for (const auto& [dialogKey, blockKey] : kAliases)
        s.setValue(dialogKey, block.value(blockKey));
    const QVariant quality = block.value("Record/QualityD");
    s.setValue("System/RecordQuality", quality);
    const QVariant frame = block.value("Record/FrameRateD");
    s.setValue("System/RecordFrame", frame.isValid()
                                         ? QVariant(config::recordFrameOfDrivingCode(frame.toInt()))
                                         : QVariant());
    return s;
}

config::SetupSettings SetupPelmoDialog::blockValues(const config::SetupSettings& changed) const {
    // Keeps the changed dialog keys and adds their block names. One dialog quality or frame fills
    // both the driving and the parking fields, with the frame converted separately for each.
    config::SetupSettings s = changed;
    for (const auto& [dialogKey, blockKey] : kAliases)
        if (changed.contains(dialogKey))
            s.setValue(blockKey, changed.value(dialogKey));
    if (changed.contains("System/RecordQuality")) {
        s.setValue("Record/QualityD", changed.value("System/RecordQuality"));
        s.setValue("Record/QualityP", changed.value("System/RecordQuality"));
    }
    if (changed.contains("System/RecordFrame")) {
        const int frame = changed.intValue("System/RecordFrame");
        s.setValue("Record/FrameRateD", config::drivingFrameCode(frame));
        s.setValue("Record/FrameRateP", config::parkingFrameCode(frame));
    }
    return s;
}

config::CardWriteResult SetupPelmoDialog::writeToCard(const std::vector<uint8_t>& edited) const {
    return config::writeCardDeviceConfig(context_.settingsFile, context_.block.data(),
                                         edited.data());
}

PasswordChange SetupPelmoDialog::changePassword(uint8_t* block, const QString& current,
                                                const QString& fresh, const QString& confirmed) {
    return changeConfigPassword(block, current, fresh, confirmed);
}

void SetupPelmoDialog::readExtraValues(config::SetupSettings& s) const {
    // Right and bottom are written inclusive: a left of 10 with a width of 10 gives a right of 19,
    // the corner loadExtraValues rebuilds the rectangle from.
    s.setValue("Recognition/CenterLane", centreLane_);
    s.setValue("Recognition/BonnetLine", bonnetLine_);
    s.setValue("Recognition/VanishLine", vanishLine_);
    s.setValue("ObjectDetect/AreaLeft", area_.left());
    s.setValue("ObjectDetect/AreaTop", area_.top());
    s.setValue("ObjectDetect/AreaRight", area_.left() + area_.width() - 1);
    s.setValue("ObjectDetect/AreaBottom", area_.top() + area_.height() - 1);
}

void SetupPelmoDialog::loadExtraValues(const config::SetupSettings& s) {
    auto take = [&](const char* key, int& into) {
        // A missing or invalid key leaves the member as it already was.
        if (s.contains(key) && s.value(key).isValid())
            into = s.intValue(key);
    };
    take("Recognition/CenterLane", centreLane_);
    take("Recognition/BonnetLine", bonnetLine_);
    take("Recognition/VanishLine", vanishLine_);
    int l = area_.left(), t = area_.top(), r = area_.right(), b = area_.bottom();
    take("ObjectDetect/AreaLeft", l);
    take("ObjectDetect/AreaTop", t);
    take("ObjectDetect/AreaRight", r);
    take("ObjectDetect/AreaBottom", b);
    area_ = QRect(QPoint(l, t), QPoint(r, b));
}

QRect SetupPelmoDialog::detectAreaInPreview() const {
    return QRect(QPoint(previewX(area_.left()), previewY(area_.top())),
                 QPoint(previewX(area_.right()), previewY(area_.bottom())));
}

QPixmap SetupPelmoDialog::recognitionPicture() const {
    const QPixmap* shown = ui->RecognitionImage->pixmap();
    return shown ? *shown : QPixmap();
}

// ---- recognition tab ---------------------------------------------------------------------

bool SetupPelmoDialog::grabStill() {
    // Fetches a fresh frame on every call and stretches it to the preview size, so slider values
    // and mouse positions are preview pixels. Without a frame it shows the prompt and clears
    // hasStill_, which blocks drawing and the area drag.
    const QImage image = context_.still ? context_.still() : QImage();
    hasStill_ = !image.isNull();
    if (!hasStill_) {
        ui->RecognitionImage->setText(tr("Play a recording: the lines are set on its picture."));
        return false;
    }
    still_ =
        QPixmap::fromImage(image.scaled(kW, kH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    ui->RecognitionImage->setPixmap(still_);
    return true;
}

void SetupPelmoDialog::showStill(const std::function<void(QPainter&)>& draw) {
    if (!hasStill_)
        return;
    // Drawing goes onto a copy of the plain still, so each redraw shows only the current marks.
    // The inner scope ends the painter before the copy is handed to the label.
    QPixmap picture = still_;
    {
        QPainter painter(&picture);
        painter.setPen(QPen(Qt::green, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        draw(painter);
    }
    ui->RecognitionImage->setPixmap(picture);
}

void SetupPelmoDialog::drawVertical(int x) {
    showStill([x](QPainter& p) { p.drawLine(x, 0, x, kH); });
}

void SetupPelmoDialog::drawHorizontal(int y) {
    showStill([y](QPainter& p) { p.drawLine(0, y, kW, y); });
}

void SetupPelmoDialog::drawArea(const QRect& area) {
    showStill([area](QPainter& p) { p.drawRect(area); });
}

void SetupPelmoDialog::on_main_menu_tabBarClicked(int) {
    grabStill();
    ui->Centerlane_Slider->hide();
    ui->BonnetVanish_Slider->hide();
}

void SetupPelmoDialog::on_CenterLaneButton_clicked() {
    if (!grabStill())
        return;
    ui->BonnetVanish_Slider->hide();
    // setValue emits valueChanged; the flag keeps the slot from taking this preset for a user
    // move.
    loadingValues_ = true;
    ui->Centerlane_Slider->setValue(centreLane_);
    loadingValues_ = false;
    ui->Centerlane_Slider->show();
    drawVertical(centreLane_);
}

void SetupPelmoDialog::on_BonnetLineButton_clicked() {
    if (!grabStill())
        return;
    // mode_ is set before the slider is loaded, because the shared slider's slot chooses between
    // the bonnet and the vanish value by it.
    mode_ = RecognitionMode::Bonnet;
    ui->Centerlane_Slider->hide();
    loadingValues_ = true;
    ui->BonnetVanish_Slider->setValue(bonnetLine_);
    loadingValues_ = false;
    ui->BonnetVanish_Slider->show();
    drawHorizontal(bonnetLine_);
}

void SetupPelmoDialog::on_VanishLanesButton_clicked() {
    if (!grabStill())
        return;
    mode_ = RecognitionMode::Vanish;
    ui->Centerlane_Slider->hide();
    loadingValues_ = true;
    ui->BonnetVanish_Slider->setValue(vanishLine_);
    loadingValues_ = false;
    ui->BonnetVanish_Slider->show();
    drawHorizontal(vanishLine_);
}

void SetupPelmoDialog::on_LaneButton_clicked() {
    // All three lines at once, to check them together.
    if (!grabStill())
        return;
    ui->Centerlane_Slider->hide();
    ui->BonnetVanish_Slider->hide();
    const int c = centreLane_, b = bonnetLine_, v = vanishLine_;
    showStill([=](QPainter& p) {
        p.drawLine(c, 0, c, kH);
        p.drawLine(0, b, kW, b);
        p.drawLine(0, v, kW, v);
    });
}

void SetupPelmoDialog::on_ObjectDetectButton_clicked() {
    if (!grabStill())
        return;
    // Only in this mode does eventFilter handle mouse events on the picture. The stored grid area
    // is scaled back to the preview for drawing.
    mode_ = RecognitionMode::DetectArea;
    ui->Centerlane_Slider->hide();
    ui->BonnetVanish_Slider->hide();
    drawArea(detectAreaInPreview());
}

void SetupPelmoDialog::on_Centerlane_Slider_valueChanged(int value) {
    if (loadingValues_)
        return;
    centreLane_ = value;
    qDebug("Center: %d", value);
    // The still is grabbed again before drawing. If no frame comes back, the value is still kept
    // but nothing is drawn.
    if (grabStill())
        drawVertical(value);
}

void SetupPelmoDialog::on_BonnetVanish_Slider_valueChanged(int value) {
    if (loadingValues_)
        return;
    // The shared slider writes the bonnet line only in Bonnet mode and the vanish line in any
    // other mode.
    if (mode_ == RecognitionMode::Bonnet) {
        bonnetLine_ = value;
        qDebug("Bonnet:: %d", value);
    } else {
        vanishLine_ = value;
        qDebug("Vanish:: %d", value);
    }
    if (grabStill())
        drawHorizontal(value);
}

bool SetupPelmoDialog::eventFilter(QObject* watched, QEvent* event) {
    // Events on other objects, outside area mode, or with no still go to the base filter
    // untouched.
    if (watched != ui->RecognitionImage || mode_ != RecognitionMode::DetectArea || !hasStill_)
        return SetupDialogBase::eventFilter(watched, event);
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return SetupDialogBase::eventFilter(watched, event);
    const QPoint at = static_cast<QMouseEvent*>(event)->pos();
    const bool inside = at.x() >= 0 && at.x() <= kW && at.y() >= 0 && at.y() <= kH;
    if (type == QEvent::MouseButtonPress) {
        // A press outside the picture clears dragging_, so the moves and the release that follow
        // are ignored.
        dragging_ = inside;
        if (inside) {
            begin_ = at;
            qDebug("Begin: %d %d", at.x(), at.y());
        }
    } else if (type == QEvent::MouseMove && dragging_) {
        // normalized lets the drag run in any direction: from (300, 200) to (100, 50) it draws the
        // rectangle with its top left at (100, 50).
        drawArea(QRect(begin_, at).normalized());
    } else if (type == QEvent::MouseButtonRelease && dragging_) {
        dragging_ = false;
        if (!inside) { // a release outside the picture leaves the area as it was
            drawArea(detectAreaInPreview());
            return true;
        }
        const QRect drawn = QRect(begin_, at).normalized();
        // Each corner is converted on its own: a drag from (0, 0) to (256, 160) gives grid corners
        // (0, 0) and (224, 144).
        area_ = QRect(QPoint(gridX(drawn.left()), gridY(drawn.top())),
                      QPoint(gridX(drawn.right()), gridY(drawn.bottom())));
        drawArea(detectAreaInPreview());
        qDebug("%s::image[%dx%d]Object Detect ROI[%d %d %d %d]", "eventFilter", kW, kH,
               drawn.left(), drawn.top(), drawn.right(), drawn.bottom());
    }
    // Mouse events handled here are consumed, so the label never sees them.
    return true;
}

} // namespace korvex::setup
