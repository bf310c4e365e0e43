// A slider that jumps to the clicked position and reports a value only when the mouse sets
// one: keyboard, wheel and programmatic changes stay silent.
#pragma once

#include <QSlider>

namespace korvex {

class MySlider : public QSlider {
    Q_OBJECT
public:
    explicit MySlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    // True while the user holds the handle, so that playback reports do not move it.
    bool isDragging() const { return dragging_; }
    int lastJumpValue() const { return lastJumpValue_; }

    // The value under a point of the widget, by the widget's length alone.
    int valueAt(const QPoint& position) const;

signals:
    void myValueChanged(int value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressOnHandle(const QPoint& position) const;

    bool dragging_ = false;
    // The value last handed out by myValueChanged, so a release where the press already
    // jumped reports nothing more.
    int lastJumpValue_ = 0;
    QPoint handlePressPosition_;
};

} // namespace korvex
