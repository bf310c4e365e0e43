// Placement of a zoomed video surface inside its pane, one axis at a time. The pane clips the
// surface, so a surface larger than the pane shows a window into the enlarged picture; the
// rules keep the pane covered (edge <= 0 and edge + size >= pane size).
#pragma once

namespace korvex::zoom {

// Left (or top) edge after the surface changed from oldSize to newSize: the change is shared
// equally on both sides, then the edge is clamped so the pane stays covered.
int resizedEdge(int oldEdge, int oldSize, int newSize, int paneSize);

// Edge after dragging the surface by `delta`, clamped the same way.
int draggedEdge(int edge, int delta, int size, int paneSize);

// Offset of the visible window's centre from the enlarged picture's centre:
// trunc(-(factor * paneSize - paneSize) / 2 - edge); 0 while the picture sits centred.
int centreOffset(float factor, int paneSize, int edge);

} // namespace korvex::zoom
