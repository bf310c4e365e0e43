/*
 * Drives the timeline bar. The form's sliders are swapped for MySlider instances at construction,
 * and setRecording arms the position slider for one recording. showTime moves the slider with each
 * presented frame, and a slider value the user sets turns back into a seek through
 * ViewerOperations. The zoom buttons act on the host's selected pane and report the new factor to
 * the info widget, and the volume slider goes to the host.
 */
#include "TimeDisplayWidget.h"

#include "DisplayInfoWidget.h"
#include "MySlider.h"
#include "PlaybackPosition.h"
#include "TimelineHost.h"
#include "ViewerOperations.h"
#include "ViewerResources.h"

#include "ui_TimeDisplayWidget.h"

#include <QDateTime>
#include <QDebug>

namespace korvex {

TimeDisplayWidget::TimeDisplayWidget(ViewerOperations* operations, TimelineHost* host,
                                     DisplayInfoWidget* info, QWidget* parent)
    : QWidget(parent), ui((initViewerResources(), std::make_unique<Ui::TimeDisplayWidget>())),
      operations_(operations), host_(host), info_(info) {
    ui->setupUi(this);
    initialReadout_ = ui->timeLabel->text();
    positionSlider_ = replaceSlider(ui->horizontalSlider, &TimeDisplayWidget::sliderValueChanged);
    volumeSlider_ = replaceSlider(ui->volSlider, &TimeDisplayWidget::volSliderValueChanged);
    volumeSlider_->setRange(0, 100);
    positionSlider_->setRange(0, 0);
    // The render thread keeps its own start-up volume until the user moves the slider.
    setVolumeSilently(kInitialVolume);
}

TimeDisplayWidget::~TimeDisplayWidget() = default;

// The form's sliders would report every keyboard step; MySlider reports only what the mouse
// sets, and it jumps to a click on the groove.
MySlider* TimeDisplayWidget::replaceSlider(QSlider* formSlider,
                                           void (TimeDisplayWidget::*slot)(int)) {
    QWidget* row = formSlider->parentWidget();
    auto* slider = new MySlider(Qt::Horizontal, row);
    slider->setObjectName(formSlider->objectName() + QStringLiteral("Jump"));
    slider->setGeometry(formSlider->geometry());
    slider->setStyleSheet(formSlider->styleSheet());
    slider->setMinimumSize(formSlider->minimumSize());
    slider->setMaximumSize(formSlider->maximumSize());
    slider->setSizePolicy(formSlider->sizePolicy());
    slider->setRange(formSlider->minimum(), formSlider->maximum());
    slider->setSingleStep(formSlider->singleStep());
    slider->setPageStep(formSlider->pageStep());
    slider->setTracking(false);
    // replaceWidget returns the layout item that held the form slider, and that item is deleted.
    // The form slider itself stays, only hidden.
    delete row->layout()->replaceWidget(formSlider, slider);
    formSlider->hide();
    connect(slider, &MySlider::myValueChanged, this, slot);
    return slider;
}

void TimeDisplayWidget::setRecording(int index, int64_t start, int64_t end) {
    index_ = index;
    start_ = start;
    end_ = end;
    total_ = end - start;
    const QSignalBlocker quiet(positionSlider_);
    // The range is the whole recording in microseconds, so a 60 s span gives 0..60000000. Signals
    // are blocked, so arming does not trigger a seek.
    positionSlider_->setRange(0, playbackPosition(total_, 0));
    positionSlider_->setValue(0);
    // Until the first frame, the read-out is "00:", the total as mm:ss, then "/00:00:00".
    ui->timeLabel->setText(QStringLiteral("00:%1/00:00:00").arg(minutesSeconds(total_)));
}

void TimeDisplayWidget::showTime(int index, uint32_t seconds, uint32_t microseconds) {
    // A frame from another recording re-arms the timeline from the host's loaded span and selects
    // its event row. That frame itself does not move the slider.
    if (index != index_) {
        const RecordingSpan span = host_ ? host_->loadedRecordingSpan() : RecordingSpan{};
        setRecording(index, span.start, span.end);
        if (host_)
            host_->selectEventRow(index);
        return;
    }
    // While the user drags, incoming frames do not move the handle.
    if (positionSlider_->isDragging())
        return;
    lastShown_ = seconds;
    const QSignalBlocker quiet(positionSlider_);
    // A frame at or before the start pins the slider to 0 and leaves the read-out as it was.
    if (start_ < int64_t(seconds)) {
        const int64_t elapsed = int64_t(seconds) - start_;
        positionSlider_->setValue(playbackPosition(elapsed, microseconds));
        ui->timeLabel->setText(
            QStringLiteral("00:%1/00:%2").arg(minutesSeconds(total_), minutesSeconds(elapsed)));
    } else {
        positionSlider_->setValue(0);
    }
}

void TimeDisplayWidget::clear() {
    index_ = -1;
    start_ = 0;
    end_ = 0;
    total_ = 0;
    lastShown_ = 0;
    const QSignalBlocker quiet(positionSlider_);
    positionSlider_->setRange(0, 0);
    positionSlider_->setValue(0);
    ui->timeLabel->setText(initialReadout_);
}

void TimeDisplayWidget::setVolumeSilently(int volume) {
    const QSignalBlocker quiet(volumeSlider_);
    volumeSlider_->setValue(volume);
}

QString TimeDisplayWidget::readout() const {
    return ui->timeLabel->text();
}

void TimeDisplayWidget::sliderValueChanged(int value) {
    // With no recording armed, start_ and end_ are 0, so a slider change seeks nowhere.
    if (start_ == 0 || end_ == 0)
        return;
    // The value is in microseconds and integer division drops the fraction, so 12345678 gives
    // start_ + 12 s.
    const int64_t target = start_ + value / 1000000;
    qDebug().noquote().nospace() << "moveTime = "
                                 << QDateTime::fromSecsSinceEpoch(target, Qt::LocalTime)
                                        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (operations_)
        operations_->seekTo(index_, target);
}

void TimeDisplayWidget::volSliderValueChanged(int value) {
    if (host_)
        host_->setPlaybackVolume(value);
}

void TimeDisplayWidget::on_zoomInBtn_clicked() {
    if (host_ && info_)
        info_->setZoom(host_->zoomSelectedPane(PaneZoom::In));
}

void TimeDisplayWidget::on_zoomInitBtn_clicked() {
    if (host_ && info_)
        info_->setZoom(host_->zoomSelectedPane(PaneZoom::Reset));
}

void TimeDisplayWidget::on_zoomOutBtn_clicked() {
    if (host_ && info_)
        info_->setZoom(host_->zoomSelectedPane(PaneZoom::Out));
}

void TimeDisplayWidget::on_volBtn_clicked() {}

} // namespace korvex
