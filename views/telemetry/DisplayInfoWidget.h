// The information bar above the timeline: the presented frame's time, the volume and the zoom
// of the selected video pane.
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>

namespace Ui {
class DisplayInfoWidget;
}

namespace korvex {

struct H26xFrameItem;

class DisplayInfoWidget : public QWidget {
    Q_OBJECT
public:
    explicit DisplayInfoWidget(QWidget* parent = nullptr);
    ~DisplayInfoWidget() override;

    // Shown at once when a frame was shown before (playback may be paused), else with the
    // next frame report.
    void setZoom(float factor);
    float zoom() const { return zoom_; }

    // The frame is only read during the call.
    void showFrameInfo(const H26xFrameItem& frame, int volume);
    QString text() const;

private:
    std::unique_ptr<Ui::DisplayInfoWidget> ui;
    float zoom_ = 1.0f;
    bool frameShown_ = false;
    int64_t lastSeconds_ = 0;
    uint32_t lastMicroseconds_ = 0;
    int lastVolume_ = 0;
};

} // namespace korvex
