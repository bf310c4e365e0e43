// One cell of the pane grid: holds the channel's video surface and clips it, so a zoomed
// surface shows only the part that falls inside the pane.
#pragma once

#include <QWidget>

namespace korvex {

class KorvexGLWidget;

class Pane : public QWidget {
    Q_OBJECT

public:
    // `width` x `height` is the channel's picture size (0 x 0 for a slot without a channel).
    Pane(int channel, int width, int height, QWidget* parent);

    KorvexGLWidget* surface() const { return surface_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    KorvexGLWidget* surface_;
};

} // namespace korvex
