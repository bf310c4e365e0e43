// Where the panes of the grid go for each layout, computed from the grid widget's size.
#pragma once

#include <QLine>
#include <QRect>

#include <array>
#include <vector>

namespace korvex {

constexpr int kPaneSlots = 9;

enum PaneLayoutMode : int {
    kLayoutSingle = 0, // one pane
    kLayoutPair = 1,   // two panes side by side
    kLayoutGrid2 = 2,  // 2 x 2
    kLayoutGrid3 = 3,  // 3 x 3
};

// Rectangles have inclusive corners (QRect's own convention); an unused pane gets QRect(),
// that is (0, 0) to (-1, -1).
struct PaneGeometry {
    std::array<QRect, kPaneSlots> panes;
    QRect frame;
    // White separators between rows and columns (grid layouts only).
    std::vector<QLine> gridLines;
    // Panes that the layout shows, in slot order.
    std::vector<int> shown;
};

// `selected` picks the single pane (mode 0) or the pair (mode 1); `slotCount` bounds the panes
// that can be shown at all. `width` and `height` are the grid widget's size.
PaneGeometry computePaneGeometry(int mode, int selected, int slotCount, int width, int height);

} // namespace korvex
