// What the capture dialog and printing take from the window: the pictures of the panes in use
// and a picture of the whole window. The window installs it; called on the interface thread
// only, never blocks.
#pragma once

#include <QImage>

#include <cstdint>

namespace korvex {

// The picture a pane holds, converted as the screen converts it.
struct PanePicture {
    QImage image;           // null when the pane shows no picture
    int channel = -1;       // the camera channel the pane shows
    int64_t captureSec = 0; // the picture's capture time, seconds since 1970
};

class StillSource {
public:
    virtual ~StillSource() = default;
    // Panes of the grid's current layout that can show a channel (1, 2, 4 or 9).
    virtual int paneCount() const = 0;
    virtual PanePicture panePicture(int pane) const = 0;
    // The whole window as it looks, video included.
    virtual QImage windowPicture() const = 0;
};

} // namespace korvex
