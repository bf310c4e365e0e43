/*
 * Integer placement arithmetic for one axis; callers apply it to x and y separately.
 */
#include "ZoomGeometry.h"

#include <algorithm>

namespace korvex::zoom {

int resizedEdge(int oldEdge, int oldSize, int newSize, int paneSize) {
    // Example: pane 100, size 100 to 200, edge 0 gives 0 - 50 = -50, already within -100..0.
    return std::max(paneSize - newSize, std::min(oldEdge - (newSize - oldSize) / 2, 0));
}

int draggedEdge(int edge, int delta, int size, int paneSize) {
    return std::max(paneSize - size, std::min(edge + delta, 0));
}

int centreOffset(float factor, int paneSize, int edge) {
    return static_cast<int>(-(factor * paneSize - paneSize) / 2 - edge);
}

} // namespace korvex::zoom
