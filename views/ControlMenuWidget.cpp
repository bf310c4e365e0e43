/*
 * Turns the control bar's clicks and slider moves into calls on the viewer operations and on the
 * selected panes, and shows the vehicle speed. The constructor builds the form, then swaps each of
 * the three form sliders for a MySlider wired to its own slot, so the slider fields are set before
 * resetControls runs. A slider value becomes a factor by dividing it by kNeutralValue, and the
 * silent setters let other code move a slider without that value coming back through the slots.
 * Either collaborator may be null, and every call through them is guarded.
 */
#include "ControlMenuWidget.h"

#include "ui_ControlMenuWidget.h"

#include "MySlider.h"
#include "SelectedPaneControl.h"
#include "ViewerOperations.h"
#include "ViewerResources.h"

#include <QDebug>
#include <QSignalBlocker>

namespace korvex {

namespace {

// One step of the speed slider: kNeutralValue divided by eight.
constexpr int kSpeedStep = 16;
// Metres in a mile, rounded, for the whole-number km/h to mph conversion in showSpeed.
constexpr int kMetresPerMile = 1609;

// The blocker mutes all of the slider's signals for this scope only, so no connected slot sees the
// change.
void setSilently(QSlider* slider, int value) {
    const QSignalBlocker blocker(slider);
    slider->setValue(value);
}

} // namespace

ControlMenuWidget::ControlMenuWidget(ViewerOperations* operations, SelectedPaneControl* panes,
                                     QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ControlMenuWidget>()), operations_(operations),
      panes_(panes) {
    initViewerResources();
    ui->setupUi(this);
    speedSlider_ =
        replaceSlider(ui->playSpeedSlider, &ControlMenuWidget::sliderValueChangedForSpeed);
    brightnessSlider_ =
        replaceSlider(ui->brightSlider, &ControlMenuWidget::sliderValueChangedForBrightness);
    contrastSlider_ =
        replaceSlider(ui->contrastSlider, &ControlMenuWidget::sliderValueChangedForContrast);
    resetControls();
}

ControlMenuWidget::~ControlMenuWidget() = default;

// The form's sliders would report every keyboard step; MySlider reports only what the mouse
// sets, so it takes each one's place.
MySlider* ControlMenuWidget::replaceSlider(QSlider* formSlider,
                                           void (ControlMenuWidget::*slot)(int)) {
    // Parented to this widget, so Qt deletes it along with the bar.
    auto* slider = new MySlider(Qt::Horizontal, this);
    slider->setObjectName(formSlider->objectName() + QStringLiteral("Jump"));
    slider->setGeometry(formSlider->geometry());
    slider->setStyleSheet(formSlider->styleSheet());
    slider->setMaximumSize(formSlider->maximumSize());
    slider->setMinimumSize(formSlider->minimumSize());
    slider->setRange(formSlider->minimum(), formSlider->maximum());
    slider->setSingleStep(formSlider->singleStep());
    slider->setPageStep(formSlider->pageStep());
    slider->setToolTip(formSlider->toolTip());
    // With tracking off, a drag reports its value once, on release, rather than at every position
    // passed.
    slider->setTracking(false);
    slider->show();
    // replaceWidget returns the layout item that held the form slider, and only that item is
    // deleted; the form slider itself stays a hidden child of this widget.
    delete ui->horizontalLayout->replaceWidget(formSlider, slider);
    formSlider->hide();
    connect(slider, &MySlider::myValueChanged, this, slot);
    // Starts at the neutral value without calling the slot, so construction sends no speed,
    // brightness or contrast change.
    setSilently(slider, kNeutralValue);
    return slider;
}

void ControlMenuWidget::setBrightnessSilently(int value) {
    setSilently(brightnessSlider_, value);
}
void ControlMenuWidget::setContrastSilently(int value) {
    setSilently(contrastSlider_, value);
}
void ControlMenuWidget::setSpeedSilently(int value) {
    setSilently(speedSlider_, value);
}

void ControlMenuWidget::showSpeed(int kmh) {
    lastSpeedKmh_ = kmh;
    // Whole numbers only: 100 km/h shows as 100 * 1000 / 1609 = 62 mph, with the fraction dropped.
    ui->KmNumber->display(metric_ ? kmh : kmh * 1000 / kMetresPerMile);
}

void ControlMenuWidget::refreshSpeedUnit() {
    // Without operations the unit falls back to km/h.
    metric_ = operations_ ? operations_->speedInKmh() : true;
    ui->kmLabel->setText(metric_ ? QStringLiteral("Km/h") : QStringLiteral("MPH"));
    // Redraws the last speed so the number matches the new unit label.
    showSpeed(lastSpeedKmh_);
}

void ControlMenuWidget::resetControls() {
    lastSpeedKmh_ = 0;
    refreshSpeedUnit();
}

void ControlMenuWidget::on_prevBankBtn_clicked() {
    if (operations_)
        operations_->previousBank();
}

void ControlMenuWidget::on_prevFastBtn_clicked() {
    if (operations_)
        operations_->fastBackward();
}

void ControlMenuWidget::on_prev1FrameBtn_clicked() {
    if (operations_)
        operations_->stepBackward();
}

void ControlMenuWidget::on_prevBtn_clicked() {
    if (operations_)
        operations_->playBackward();
}

void ControlMenuWidget::on_pauseBtn_clicked() {
    if (operations_)
        operations_->pause();
}

void ControlMenuWidget::on_playBtn_clicked() {
    if (operations_)
        operations_->play();
}

void ControlMenuWidget::on_next1FrameBtn_clicked() {
    if (operations_)
        operations_->stepForward();
}

void ControlMenuWidget::on_nextFastBtn_clicked() {
    if (operations_)
        operations_->fastForward();
}

void ControlMenuWidget::on_nextBankBtn_clicked() {
    if (operations_)
        operations_->nextBank();
}

// Snaps the value down to a multiple of kSpeedStep and writes that value back without re-entering
// this slot, then passes the factor on. For example, 200 becomes 192, a factor of 192 / 128 = 1.5.
void ControlMenuWidget::sliderValueChangedForSpeed(int value) {
    // Speeds come in eighths of normal speed.
    const int snapped = value - value % kSpeedStep;
    setSilently(speedSlider_, snapped); // the slider clamps to its range: 48 shows as 50
    const double factor = snapped / double(kNeutralValue);
    qDebug("SpeedValue %f", factor);
    if (operations_)
        operations_->setPlaybackSpeed(factor);
}

void ControlMenuWidget::sliderValueChangedForBrightness(int value) {
    // Goes to the selected pane only, as a factor: 128 is 1.0 and 64 is 0.5.
    if (panes_)
        panes_->setSelectedBrightness(value / float(kNeutralValue));
}

void ControlMenuWidget::sliderValueChangedForContrast(int value) {
    if (panes_)
        panes_->setSelectedContrast(value / float(kNeutralValue));
}

} // namespace korvex
