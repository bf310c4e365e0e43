/*
 * Paints the G-sensor chart's background itself: a dark fill and a fixed dashed grid measured in
 * viewport pixels.
 */
#include "MyQChartView.h"

#include <QPainter>

namespace korvex {

MyQChartView::MyQChartView(QtCharts::QChart* chart, QWidget* parent)
    : QtCharts::QChartView(chart, parent) {
    setFrameShape(QFrame::NoFrame);
    setRenderHint(QPainter::Antialiasing);
}

void MyQChartView::drawBackground(QPainter* painter, const QRectF&) {
    // The grid is laid out in view pixels whatever the scene's coordinates are.
    painter->save();
    painter->resetTransform();
    const int w = viewport()->width();
    const int h = viewport()->height();
    painter->fillRect(QRect(0, 0, w, h), QColor(50, 50, 50));
    painter->setPen(QPen(QColor(150, 150, 150), 0.5, Qt::DashLine));
    for (int k = 0; k < 19; ++k) {
        // There are 19 vertical lines at integer steps of w/19 starting from x=4; w=400 gives a
        // step of 21 and lines from 4 to 382.
        const int x = 4 + k * (w / 19);
        painter->drawLine(x, 0, x, h);
    }
    for (int k = 1; k <= 3; ++k) {
        // Three horizontal lines split the height into quarters.
        const int y = k * (h / 4);
        painter->drawLine(0, y, w, y);
    }
    painter->restore();
}

} // namespace korvex
