#include "Pane.h"

#include "KorvexGLWidget.h"

#include <QResizeEvent>

namespace korvex {

Pane::Pane(int channel, int width, int height, QWidget* parent)
    : QWidget(parent), surface_(new KorvexGLWidget(channel, width, height, this)) {
    // Black behind the surface while it has no picture of its own.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
}

void Pane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    surface_->setZoomedSize(width(), height());
}

} // namespace korvex
