/*
 * Remembers the last frame's time, microseconds and volume so that a zoom change can rewrite the
 * info label without a new frame. clear() restores the label's text from the form.
 */
#include "DisplayInfoWidget.h"

#include "FrameItem.h"
#include "TelemetryText.h"

#include "ui_DisplayInfoWidget.h"

namespace korvex {

DisplayInfoWidget::DisplayInfoWidget(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::DisplayInfoWidget>()) {
    ui->setupUi(this);
    // Kept so that clear() can restore the form's own text.
    initialText_ = ui->infoLabel->text();
}

DisplayInfoWidget::~DisplayInfoWidget() = default;

void DisplayInfoWidget::setZoom(float factor) {
    zoom_ = factor;
    if (frameShown_)
        ui->infoLabel->setText(frameInfoText(lastShown_, lastMicroseconds_, lastVolume_, zoom_));
}

void DisplayInfoWidget::showFrameInfo(const H26xFrameItem& frame, int volume) {
    // The seconds become a local date-time; the microseconds pass through unchanged.
    showFrameTime(QDateTime::fromSecsSinceEpoch(frame.header.sec, Qt::LocalTime), frame.header.usec,
                  volume);
}

void DisplayInfoWidget::showFrameTime(const QDateTime& shown, uint32_t microseconds, int volume) {
    frameShown_ = true;
    lastShown_ = shown;
    lastMicroseconds_ = microseconds;
    lastVolume_ = volume;
    ui->infoLabel->setText(frameInfoText(lastShown_, lastMicroseconds_, lastVolume_, zoom_));
}

void DisplayInfoWidget::setZoneLabel(const QString& zone, const QString& explanation) {
    ui->zoneLabel->setText(zone);
    ui->zoneLabel->setToolTip(explanation);
}

void DisplayInfoWidget::clear() {
    // The volume and zoom survive clear(); with frameShown_ false, a later setZoom keeps the
    // initial text.
    frameShown_ = false;
    lastShown_ = QDateTime();
    lastMicroseconds_ = 0;
    ui->infoLabel->setText(initialText_);
}

QString DisplayInfoWidget::text() const {
    return ui->infoLabel->text();
}

QString DisplayInfoWidget::zoneText() const {
    return ui->zoneLabel->text();
}

} // namespace korvex
