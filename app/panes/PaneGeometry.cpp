/*
 * Computes, for one layout and the grid widget's size, each pane's rectangle, the outer white
 * frame and the separators between rows and columns. It then drops every pane at or past the slot
 * count. All placement uses integer division, so a few pixels at the right and bottom may stay
 * unused.
 */
#include "PaneGeometry.h"

namespace korvex {

namespace {

// Builds a rectangle from its top-left corner and size with inclusive corners, so the right edge
// is left + width - 1; for example (2, 2, 96, 46) ends at (97, 47).
QRect paneRect(int left, int top, int width, int height) {
    return QRect(QPoint(left, top), QPoint(left + width - 1, top + height - 1));
}

// Separators run from the frame's start to (end - start + 1), as the grid has always drawn.
void addSeparators(PaneGeometry& g, const std::vector<int>& rowTops,
                   const std::vector<int>& columnLefts, int offset) {
    const QRect& f = g.frame;
    for (int top : rowTops)
        g.gridLines.emplace_back(f.left(), top + offset, f.right() - f.left() + 1, top + offset);
    for (int left : columnLefts)
        g.gridLines.emplace_back(left + offset, f.top(), left + offset, f.bottom() - f.top() + 1);
}

} // namespace

PaneGeometry computePaneGeometry(int mode, int selected, int slotCount, int width, int height) {
    PaneGeometry g;
    const int w = width;
    const int h = height;
    switch (mode) {
    case kLayoutSingle:
        if (selected >= 0 && selected < kPaneSlots) {
            g.panes[selected] = QRect(QPoint(2, 2), QPoint(w - 3, h - 3));
            g.shown.push_back(selected);
        }
        g.frame = QRect(QPoint(1, 1), QPoint(w - 2, h - 2));
        break;
    case kLayoutPair: {
        // Rounds the selection down to the even pane that starts its pair: selected 3 gives panes
        // 2 and 3, while selected 8 gives pane 8 alone because pane 9 is skipped as out of range.
        const int first = selected / 2 * 2;
        // The pair sits in the vertical middle, starting a quarter of the way down and half the
        // height tall; h = 400 gives top 102 and height 196.
        const int top = h / 4 + 2;
        for (int k = 0; k < 2; ++k) {
            const int pane = first + k;
            if (pane < 0 || pane >= kPaneSlots)
                continue;
            g.panes[pane] = paneRect(k == 0 ? 2 : w / 2, top, w / 2 - 4, h / 2 - 4);
            g.shown.push_back(pane);
        }
        g.frame = QRect(QPoint(1, h / 4 + 1), QPoint(w / 2 + w / 2 - 4, h / 4 + 1 + h / 2 - 3));
        break;
    }
    case kLayoutGrid2: {
        const int lefts[2] = {2, w / 2};
        const int tops[2] = {2, h / 2};
        for (int pane = 0; pane < 4; ++pane) {
            g.panes[pane] = paneRect(lefts[pane % 2], tops[pane / 2], w / 2 - 4, h / 2 - 4);
            g.shown.push_back(pane);
        }
        g.frame = QRect(QPoint(1, 1), QPoint(w / 2 + w / 2 - 4, h / 2 + h / 2 - 4));
        addSeparators(g, {tops[1]}, {lefts[1]}, -1);
        break;
    }
    case kLayoutGrid3: {
        // The third column and row start 2 pixels before two thirds; w = 300 gives lefts 2, 100
        // and 198, each column 96 wide.
        const int lefts[3] = {2, w / 3, 2 * (w / 3) - 2};
        const int tops[3] = {2, h / 3, 2 * (h / 3) - 2};
        for (int pane = 0; pane < 9; ++pane) {
            g.panes[pane] = paneRect(lefts[pane % 3], tops[pane / 3], w / 3 - 4, h / 3 - 4);
            g.shown.push_back(pane);
        }
        g.frame =
            QRect(QPoint(1, 1), QPoint(w / 3 - 4 + 2 * (w / 3) - 2, h / 3 - 4 + 2 * (h / 3) - 2));
        addSeparators(g, {tops[1], tops[2]}, {lefts[1], lefts[2]}, 0);
        break;
    }
    default:
        break;
    }
    // Slots beyond the channel set have no picture size and never get a place.
    std::vector<int> inSlots;
    // Clears the rectangles of slots at or past slotCount, and the next loop keeps only shown
    // panes below it; with slotCount 4 in the 3 x 3 layout only panes 0 to 3 remain.
    for (int pane = 0; pane < kPaneSlots; ++pane) {
        if (pane >= slotCount)
            g.panes[pane] = QRect();
    }
    for (int pane : g.shown)
        if (pane < slotCount)
            inSlots.push_back(pane);
    g.shown = inSlots;
    return g;
}

} // namespace korvex
