#include "MySlider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cmath>

namespace korvex {

MySlider::MySlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}

int MySlider::valueAt(const QPoint& position) const {
    const float range = float(maximum() - minimum());
    float fraction = 0;
    if (orientation() == Qt::Horizontal) {
        if (width() > 0)
            fraction = float(position.x()) / float(width());
    } else if (height() > 0) {
        fraction = float(height() - position.y()) / float(height());
    }
    int value = minimum() + int(fraction * range);
    // An inverted slider runs from its maximum; mirror within the range, not around zero.
    if (invertedAppearance())
        value = maximum() + minimum() - value;
    return value;
}

bool MySlider::pressOnHandle(const QPoint& position) const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    return handle.contains(position);
}

void MySlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint position = event->localPos().toPoint();
        if (pressOnHandle(position)) {
            dragging_ = true;
            handlePressPosition_ = position;
        } else {
            const int value = qBound(minimum(), valueAt(position), maximum());
            setValue(value);
            lastJumpValue_ = value;
            emit myValueChanged(value);
            // The handle normally lies under the pointer now and the base class starts a
            // drag from here. Where a listener moved it elsewhere (the speed slider snaps),
            // the base class would take the press for a page step and repeat it while the
            // button is held.
            if (!pressOnHandle(position)) {
                event->accept();
                return;
            }
        }
    }
    QSlider::mousePressEvent(event);
}

void MySlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const bool wasDragging = dragging_;
        dragging_ = false;
        const QPoint position = event->localPos().toPoint();
        // A click on the handle that did not move it changes nothing.
        const bool handleStayed = wasDragging && position == handlePressPosition_;
        const int value = qBound(minimum(), valueAt(position), maximum());
        if (!handleStayed && value != lastJumpValue_) {
            lastJumpValue_ = value;
            // Keep what the handle shows equal to what was reported.
            setSliderPosition(value);
            setValue(value);
            emit myValueChanged(value);
        }
    }
    QSlider::mouseReleaseEvent(event);
}

} // namespace korvex
