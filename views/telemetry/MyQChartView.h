// The G-sensor graph's view: a dark background with a dashed grid behind the chart.
#pragma once

#include <QtCharts/QChartView>

namespace korvex {

class MyQChartView : public QtCharts::QChartView {
    Q_OBJECT
public:
    explicit MyQChartView(QtCharts::QChart* chart, QWidget* parent = nullptr);

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
};

} // namespace korvex
