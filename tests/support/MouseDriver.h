// Mouse input as a user gives it: press, move with the button held, release. QTest's own
// mouseMove carries no pressed button, which a slider drag needs.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace korvex::test {

inline void sendMouse(QWidget* widget, QEvent::Type type, QPoint position, Qt::MouseButton button,
                      Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(position), QPointF(widget->mapToGlobal(position)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void press(QWidget* widget, QPoint position) {
    sendMouse(widget, QEvent::MouseButtonPress, position, Qt::LeftButton, Qt::LeftButton);
}

inline void dragTo(QWidget* widget, QPoint position) {
    sendMouse(widget, QEvent::MouseMove, position, Qt::NoButton, Qt::LeftButton);
}

inline void release(QWidget* widget, QPoint position) {
    sendMouse(widget, QEvent::MouseButtonRelease, position, Qt::LeftButton, Qt::NoButton);
}

inline void click(QWidget* widget, QPoint position) {
    press(widget, position);
    release(widget, position);
}

} // namespace korvex::test
