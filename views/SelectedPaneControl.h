// The picture adjustments of the video pane the user selected in the pane grid.
#pragma once

namespace korvex {

class SelectedPaneControl {
public:
    virtual ~SelectedPaneControl() = default;
    // Factors of the selected pane's video surface; 1.0 leaves the picture as decoded.
    virtual void setSelectedBrightness(float factor) = 0;
    virtual void setSelectedContrast(float factor) = 0;
};

} // namespace korvex
