// The G-sensor graph's cursor: a yellow vertical line at the playback position.
#pragma once

#include <QWidget>

namespace korvex {

class SlideWidget : public QWidget {
    Q_OBJECT
public:
    explicit SlideWidget(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace korvex
