#include "SlideWidget.h"

#include <QPainter>

namespace korvex {

SlideWidget::SlideWidget(QWidget* parent) : QWidget(parent) {
    // Clicks go to the graph below; the cursor only shows where playback stands.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SlideWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(Qt::yellow, width(), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const qreal x = width() / 2.0;
    painter.drawLine(QPointF(x, 0), QPointF(x, height()));
}

} // namespace korvex
