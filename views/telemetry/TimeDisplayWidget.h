// The timeline under the video: where playback stands in the current recording, a slider to
// move there, the zoom buttons of the selected pane and the volume.
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>

class QSlider;

namespace Ui {
class TimeDisplayWidget;
}

namespace korvex {

class DisplayInfoWidget;
class MySlider;
class TimelineHost;
class ViewerOperations;

class TimeDisplayWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInitialVolume = 64;

    // `info` shows the zoom factor after each zoom button; all three must outlive the timeline.
    TimeDisplayWidget(ViewerOperations* operations, TimelineHost* host, DisplayInfoWidget* info,
                      QWidget* parent = nullptr);
    ~TimeDisplayWidget() override;

    // Arms the timeline for catalogue entry `index` spanning start..end (seconds since 1970).
    void setRecording(int index, int64_t start, int64_t end);
    // Reports a presented frame of catalogue entry `index`.
    void showTime(int index, uint32_t seconds, uint32_t microseconds);
    void setVolumeSilently(int volume);
    // Nothing armed: no position, an empty read-out, as when other media are opened.
    void clear();

    MySlider* positionSlider() const { return positionSlider_; }
    MySlider* volumeSlider() const { return volumeSlider_; }
    QString readout() const;
    int recordingIndex() const { return index_; }
    int64_t lastShownTime() const { return lastShown_; }

public slots:
    void sliderValueChanged(int value);
    void volSliderValueChanged(int value);
    void on_zoomInBtn_clicked();
    void on_zoomInitBtn_clicked();
    void on_zoomOutBtn_clicked();
    void on_volBtn_clicked();

private:
    MySlider* replaceSlider(QSlider* formSlider, void (TimeDisplayWidget::*slot)(int));

    std::unique_ptr<Ui::TimeDisplayWidget> ui;
    ViewerOperations* operations_;
    TimelineHost* host_;
    DisplayInfoWidget* info_;
    MySlider* positionSlider_ = nullptr;
    MySlider* volumeSlider_ = nullptr;
    int index_ = -1; // nothing armed yet
    int64_t start_ = 0;
    int64_t end_ = 0;
    int64_t total_ = 0;
    int64_t lastShown_ = 0;
    QString initialReadout_;
};

} // namespace korvex
