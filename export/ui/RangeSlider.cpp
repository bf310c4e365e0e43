/*
 * Draws and drives a two-handle slider. Values map linearly onto the widget width minus
 * kHandlesLength through offsetOf and valueAtOffset. The lower handle sits at its value's offset
 * plus 1 and the upper one a further kHandleSize to the right, so equal values put the handles
 * side by side. A press on a handle starts a drag that lasts until release, a press outside the
 * handles steps the value on that side outward, and dragging keeps lower <= upper by pinning the
 * dragged handle to the other one's value.
 */
#include "RangeSlider.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvex {

namespace {

constexpr int kGrooveHeight = 5;
constexpr double kHandleRadius = 2.0;
// The grab offset and the drag arithmetic take the handle's centre, 5 pixels from its left edge.
constexpr int kHandleCentre = 5;

} // namespace

RangeSlider::RangeSlider(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Move events then arrive only while a button is held, which is when a drag happens.
    setMouseTracking(false);
}

QSize RangeSlider::minimumSizeHint() const {
    return QSize(kHandlesLength, kHandleSize);
}

QSize RangeSlider::sizeHint() const {
    return QSize(200, 21);
}

int RangeSlider::usableLength() const {
    return std::max(1, width() - kHandlesLength);
}

double RangeSlider::offsetOf(int value) const {
    if (span_ <= 0)
        return 0.0;
    // int64_t keeps value - minimum from overflowing on ranges near int32's width; e.g. range
    // 0..100 on a 224-pixel-wide widget (200 usable) puts value 50 at 100 pixels.
    return double(int64_t(value) - minimum_) / double(span_) * usableLength();
}

int32_t RangeSlider::valueAtOffset(double pixels) const {
    if (span_ <= 0)
        return minimum_;
    // The value is truncated toward zero and clamped to the range while still a double, so a pixel
    // beyond either end cannot overflow the int32 conversion.
    const double value = std::trunc(pixels / usableLength() * span_ + minimum_);
    return clamp(int32_t(std::clamp(value, double(minimum_), double(maximum_))));
}

int RangeSlider::lowerHandleLeft() const {
    return int(offsetOf(lower_) + 1);
}

int RangeSlider::upperHandleLeft() const {
    return int(offsetOf(upperValue_) + 1 + kHandleSize);
}

int32_t RangeSlider::clamp(int value) const {
    return std::clamp(value, minimum_, maximum_);
}

int32_t RangeSlider::step() const {
    // Clicks beside the handles move by a tenth of the span, or by 1 when the span is under 10;
    // e.g. span 250 steps by 25.
    return span_ > 9 ? span_ / 10 : 1;
}

void RangeSlider::rangeUpdated() {
    const int64_t span = int64_t(maximum_) - minimum_;
    // A range wider than int32 can hold is capped, so span_ can be smaller than maximum - minimum;
    // both handles are then re-clamped, which also emits their change signals.
    span_ = int32_t(std::min<int64_t>(span, std::numeric_limits<int32_t>::max()));
    update();
    setLowerValue(lower_);
    setUpperValue(upperValue_);
    emit rangeChanged(minimum_, maximum_);
}

void RangeSlider::setMinimum(int value) {
    // A minimum above the maximum swaps roles: the old maximum becomes the minimum and the new
    // value the maximum.
    if (value <= maximum_) {
        minimum_ = value;
    } else {
        minimum_ = maximum_;
        maximum_ = value;
    }
    rangeUpdated();
}

void RangeSlider::setMaximum(int value) {
    if (value >= minimum_) {
        maximum_ = value;
    } else {
        maximum_ = minimum_;
        minimum_ = value;
    }
    rangeUpdated();
}

void RangeSlider::setLowerValue(int value) {
    lower_ = clamp(value);
    // Emitted on every call, also when the value did not change.
    emit lowerValueChanged(lower_);
    update();
}

void RangeSlider::setUpperValue(int value) {
    upperValue_ = clamp(value);
    emit upperValueChanged(upperValue_);
    update();
}

void RangeSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    // Handles are centred vertically; top is their shared upper edge.
    const int top = (height() - kHandleSize) / 2;

    const QRectF groove(1, (height() - kGrooveHeight) / 2.0, width() - 2, kGrooveHeight);
    painter.setPen(palette().color(group, QPalette::Mid));
    painter.setBrush(palette().color(group, QPalette::Base));
    painter.drawRoundedRect(groove, kHandleRadius, kHandleRadius);

    const QRectF lowerHandle(lowerHandleLeft(), top, kHandleSize, kHandleSize);
    const QRectF upperHandle(upperHandleLeft(), top, kHandleSize, kHandleSize);
    // The highlighted stretch runs between the handles' centres and is zero wide if they cross.
    const QRectF chosen(lowerHandle.center().x(), groove.top(),
                        std::max(0.0, upperHandle.center().x() - lowerHandle.center().x()),
                        groove.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(group, QPalette::Highlight));
    painter.drawRect(chosen);

    painter.setPen(palette().color(group, QPalette::Shadow));
    painter.setBrush(palette().color(group, QPalette::Button).lighter(isEnabled() ? 150 : 110));
    painter.drawRoundedRect(lowerHandle, kHandleRadius, kHandleRadius);
    painter.drawRoundedRect(upperHandle, kHandleRadius, kHandleRadius);
}

void RangeSlider::mousePressEvent(QMouseEvent* event) {
    const int x = event->pos().x();
    // Presses with another button, or at x 1 or less or at x width or beyond, are left to the
    // parent.
    if (event->button() != Qt::LeftButton || x <= 1 || x >= width()) {
        event->ignore();
        return;
    }
    const int lowerLeft = lowerHandleLeft();
    const int upperLeft = upperHandleLeft();
    const auto onHandle = [x](int left) { return x >= left && x < left + kHandleSize; };
    // The upper handle wins where both overlap, so a range closed at the maximum still opens.
    if (onHandle(upperLeft)) {
        dragged_ = Handle::Upper;
        grabOffset_ = x - (upperLeft + kHandleCentre);
    } else if (onHandle(lowerLeft)) {
        dragged_ = Handle::Lower;
        grabOffset_ = x - (lowerLeft + kHandleCentre);
    } else if (x < lowerLeft) {
        // int64_t arithmetic keeps lower - step from wrapping before it is held at the minimum.
        setLowerValue(int32_t(std::max<int64_t>(int64_t(lower_) - step(), minimum_)));
    } else if (x >= upperLeft + kHandleSize) {
        setUpperValue(int32_t(std::min<int64_t>(int64_t(upperValue_) + step(), maximum_)));
    }
    // A press between the handles changes nothing but is still accepted.
    event->accept();
}

void RangeSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || dragged_ == Handle::None) {
        event->ignore();
        return;
    }
    // x is where the grabbed handle's centre now sits, keeping the distance between pointer and
    // centre taken at the press.
    const int x = event->pos().x() - grabOffset_;
    if (dragged_ == Handle::Lower) {
        // While the centre plus kHandleCentre is no further right than the upper handle's left
        // edge, x - 1 - kHandleCentre undoes lowerHandleLeft's +1 and centre to give the offset,
        // capped at the upper value; past that the lower value snaps to the upper one.
        if (upperHandleLeft() >= x + kHandleCentre)
            setLowerValue(std::min(valueAtOffset(x - 1 - kHandleCentre), upperValue_));
        else
            setLowerValue(upperValue_);
    } else {
        // The offset also removes the kHandleSize that upperHandleLeft adds; too close to the
        // lower handle, the upper value snaps to the lower one.
        if (x >= lowerHandleLeft() + 16.5)
            setUpperValue(std::max(valueAtOffset(x - 1 - kHandleSize - kHandleCentre), lower_));
        else
            setUpperValue(lower_);
    }
    event->accept();
}

void RangeSlider::mouseReleaseEvent(QMouseEvent* event) {
    // Any release ends the drag, whichever button.
    dragged_ = Handle::None;
    event->accept();
}

void RangeSlider::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange)
        update(); // the chosen stretch takes the colour of the new state
    QWidget::changeEvent(event);
}

} // namespace korvex
