// The information bar above the timeline: the presented frame's time, the volume and the zoom
// of the selected video pane.
#pragma once

#include <QDateTime>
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

    // The frame is only read during the call. Its time is shown in the computer's zone.
    void showFrameInfo(const H26xFrameItem& frame, int volume);
    // A frame whose time the caller has put into the zone the window shows times in.
    void showFrameTime(const QDateTime& shown, uint32_t microseconds, int volume);
    // Names that zone next to the time ("GMT +09:00").
    void setZoneLabel(const QString& zone, const QString& explanation);
    // Back to the state before the first frame, as when other media are opened.
    void clear();
    QString text() const;
    QString zoneText() const;

private:
    std::unique_ptr<Ui::DisplayInfoWidget> ui;
    QString initialText_;
    float zoom_ = 1.0f;
    bool frameShown_ = false;
    QDateTime lastShown_;
    uint32_t lastMicroseconds_ = 0;
    int lastVolume_ = 0;
};

} // namespace korvex
