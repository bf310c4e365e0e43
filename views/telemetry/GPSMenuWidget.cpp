/*
 * Copies the G-sensor graph's cursor sample into three labels, shows the GPS position, and passes
 * the plus and minus buttons to the graph's expanded mode. The six labels' form texts are saved in
 * the constructor in the order clear() restores them.
 */
#include "GPSMenuWidget.h"

#include "GpsDetailInfoWidget.h"
#include "TelemetryText.h"
#include "ViewerResources.h"

#include "ui_GPSMenuWidget.h"

namespace korvex {

GPSMenuWidget::GPSMenuWidget(GpsDetailInfoWidget* graph, QWidget* parent)
    : QWidget(parent), ui((initViewerResources(), std::make_unique<Ui::GPSMenuWidget>())),
      graph_(graph) {
    ui->setupUi(this);
    // This label order must match the loop in clear().
    for (QLabel* label :
         {ui->gsense_x, ui->gsense_y, ui->gsense_z, ui->latitude, ui->longitude, ui->direction})
        initialTexts_ << label->text();
    // Without a graph, the G-sensor labels change only when showGSensor is called directly.
    if (graph_)
        connect(graph_, &GpsDetailInfoWidget::sampleUnderCursor, this, &GPSMenuWidget::showGSensor);
}

GPSMenuWidget::~GPSMenuWidget() = default;

void GPSMenuWidget::on_plusBtn_clicked() {
    if (graph_)
        graph_->setExpanded(true);
}

void GPSMenuWidget::on_minusBtn_clicked() {
    if (graph_)
        graph_->setExpanded(false);
}

void GPSMenuWidget::showGSensor(int x, int y, int z) {
    ui->gsense_x->setText(QString::asprintf("%d", x));
    ui->gsense_y->setText(QString::asprintf("%d", y));
    ui->gsense_z->setText(QString::asprintf("%d", z));
}

void GPSMenuWidget::clear() {
    int i = 0;
    for (QLabel* label :
         {ui->gsense_x, ui->gsense_y, ui->gsense_z, ui->latitude, ui->longitude, ui->direction})
        label->setText(initialTexts_.value(i++));
}

void GPSMenuWidget::showPosition(double latitude, double longitude, double direction) {
    // The heading is formatted with coordinateText, like the two coordinates.
    ui->latitude->setText(coordinateText(latitude));
    ui->longitude->setText(coordinateText(longitude));
    ui->direction->setText(coordinateText(direction));
}

} // namespace korvex
