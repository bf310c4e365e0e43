// The bar below the video: transport buttons, the speed, brightness and contrast sliders and
// the vehicle speed read-out.
#pragma once

#include <QWidget>

#include <memory>

class QSlider;

namespace Ui {
class ControlMenuWidget;
}

namespace korvex {

class MySlider;
class SelectedPaneControl;
class ViewerOperations;

class ControlMenuWidget : public QWidget {
    Q_OBJECT
public:
    // 128 on a slider is a factor of 1.0: normal speed, unchanged brightness or contrast.
    static constexpr int kNeutralValue = 128;

    ControlMenuWidget(ViewerOperations* operations, SelectedPaneControl* panes,
                      QWidget* parent = nullptr);
    ~ControlMenuWidget() override;

    // Slider values set without reporting them (the pane grid calls these when another
    // pane is selected).
    void setBrightnessSilently(int value);
    void setContrastSilently(int value);
    void setSpeedSilently(int value);

    // The vehicle speed of the presented frame, in the unit of the speed setting.
    void showSpeed(int kmh);
    // Re-reads the speed unit setting.
    void refreshSpeedUnit();
    // Back to the state after construction: read-out 0 in the configured unit.
    void resetControls();
    bool metricUnit() const { return metric_; }

    MySlider* speedSlider() const { return speedSlider_; }
    MySlider* brightnessSlider() const { return brightnessSlider_; }
    MySlider* contrastSlider() const { return contrastSlider_; }

public slots:
    void on_prevBankBtn_clicked();
    void on_prevFastBtn_clicked();
    void on_prev1FrameBtn_clicked();
    void on_prevBtn_clicked();
    void on_pauseBtn_clicked();
    void on_playBtn_clicked();
    void on_next1FrameBtn_clicked();
    void on_nextFastBtn_clicked();
    void on_nextBankBtn_clicked();
    void sliderValueChangedForSpeed(int value);
    void sliderValueChangedForBrightness(int value);
    void sliderValueChangedForContrast(int value);

private:
    MySlider* replaceSlider(QSlider* formSlider, void (ControlMenuWidget::*slot)(int));

    std::unique_ptr<Ui::ControlMenuWidget> ui;
    ViewerOperations* operations_;
    SelectedPaneControl* panes_;
    MySlider* speedSlider_ = nullptr;
    MySlider* brightnessSlider_ = nullptr;
    MySlider* contrastSlider_ = nullptr;
    bool metric_ = true;
    int lastSpeedKmh_ = 0; // shown again in the new unit when the unit changes
};

} // namespace korvex
