#include "DisplayInfoWidget.h"

#include "FrameItem.h"
#include "TelemetryText.h"

#include "ui_DisplayInfoWidget.h"

namespace korvex {

DisplayInfoWidget::DisplayInfoWidget(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::DisplayInfoWidget>()) {
    ui->setupUi(this);
}

DisplayInfoWidget::~DisplayInfoWidget() = default;

void DisplayInfoWidget::setZoom(float factor) {
    zoom_ = factor;
    if (frameShown_)
        ui->infoLabel->setText(frameInfoText(lastSeconds_, lastMicroseconds_, lastVolume_, zoom_));
}

void DisplayInfoWidget::showFrameInfo(const H26xFrameItem& frame, int volume) {
    frameShown_ = true;
    lastSeconds_ = frame.header.sec;
    lastMicroseconds_ = frame.header.usec;
    lastVolume_ = volume;
    ui->infoLabel->setText(frameInfoText(lastSeconds_, lastMicroseconds_, lastVolume_, zoom_));
}

QString DisplayInfoWidget::text() const {
    return ui->infoLabel->text();
}

} // namespace korvex
