/*
 * Flips mapShown_, asks the window to toggle the map, and zeroes the position in the GPS bar and
 * the map. mapShown_ changes only here, so it matches the window only while the map is toggled
 * through this button.
 */
#include "MapButtonWidget.h"

#include "GPSMenuWidget.h"
#include "MapWidget.h"
#include "ViewerOperations.h"

#include "ui_MapButtonWidget.h"

namespace korvex {

MapButtonWidget::MapButtonWidget(ViewerOperations* operations, GPSMenuWidget* gpsBar,
                                 MapWidget* map, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::MapButtonWidget>()), operations_(operations),
      gpsBar_(gpsBar), map_(map) {
    ui->setupUi(this);
}

MapButtonWidget::~MapButtonWidget() = default;

void MapButtonWidget::on_MapButton_clicked() {
    mapShown_ = !mapShown_;
    if (operations_)
        operations_->toggleMap();
    // The next frame with telemetry puts the real position back.
    if (gpsBar_)
        gpsBar_->showPosition(0, 0, 0);
    if (map_)
        map_->setPosition(0, 0);
}

} // namespace korvex
