// The controls that follow the pane grid's selection and layout: the top menu's layout
// buttons, the brightness and contrast sliders, and the zoom shown in the information bar.
// The main window implements it over its views.
#pragma once

namespace korvex {

class PaneControls {
public:
    virtual ~PaneControls() = default;

    // Keeps the layout buttons' check marks in step with the grid (mode 0..3).
    virtual void markLayoutButton(int slotCount, int selected, int mode) = 0;
    // Slider positions (factor x 128) of the newly selected pane; no change is signalled back.
    virtual void setBrightnessSilently(int value) = 0;
    virtual void setContrastSilently(int value) = 0;
    virtual void setZoom(float factor) = 0;
};

} // namespace korvex
