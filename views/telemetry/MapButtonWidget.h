// The bar with the "Map" button that shows or hides the map area of the main window.
#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class MapButtonWidget;
}

namespace korvex {

class GPSMenuWidget;
class MapWidget;
class ViewerOperations;

class MapButtonWidget : public QWidget {
    Q_OBJECT
public:
    // All three must outlive the bar.
    MapButtonWidget(ViewerOperations* operations, GPSMenuWidget* gpsBar, MapWidget* map,
                    QWidget* parent = nullptr);
    ~MapButtonWidget() override;

    bool mapShown() const { return mapShown_; }

public slots:
    void on_MapButton_clicked();

private:
    std::unique_ptr<Ui::MapButtonWidget> ui;
    ViewerOperations* operations_;
    GPSMenuWidget* gpsBar_;
    MapWidget* map_;
    bool mapShown_ = false;
};

} // namespace korvex
