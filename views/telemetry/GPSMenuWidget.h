// The bar under the G-sensor graph: buttons that stretch or relax the graph's range, the
// G-sensor values under the cursor and the GPS position and heading.
#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

namespace Ui {
class GPSMenuWidget;
}

namespace korvex {

class GpsDetailInfoWidget;

class GPSMenuWidget : public QWidget {
    Q_OBJECT
public:
    // The bar follows the graph's cursor; `graph` must outlive the bar.
    explicit GPSMenuWidget(GpsDetailInfoWidget* graph, QWidget* parent = nullptr);
    ~GPSMenuWidget() override;

    // Latitude and longitude in degrees and the heading, each written as "%e".
    void showPosition(double latitude, double longitude, double direction);
    // The read-outs as they stand before any recording played.
    void clear();

public slots:
    void on_plusBtn_clicked();
    void on_minusBtn_clicked();
    void showGSensor(int x, int y, int z);

private:
    std::unique_ptr<Ui::GPSMenuWidget> ui;
    GpsDetailInfoWidget* graph_;
    QStringList initialTexts_; // of the six value labels, in the order clear() restores them
};

} // namespace korvex
