// The common main() of the test binaries that drive real windows and dialogs of the viewer.
#pragma once

#include <cstdint>
#include <vector>

namespace korvex::test {

// A stretch of the forge's simulated drive whose map tiles a test binary needs, in seconds.
struct DriveStretch {
    int64_t start = 0; // capture time of the stretch's first second, Unix seconds
    int seconds = 12;
    int step = 1;
};

struct ViewerTestOptions {
    std::vector<DriveStretch> drives;
    bool darkStyle = false; // dialogs seen and driven in the look the viewer gives them
};

// One QApplication for the whole run, the display of Xvfb (or Qt's offscreen platform without
// one), a silent sound device and a home folder of the run's own whose config.ini keeps the map
// off the network; then runs the tests.
int runViewerTests(int argc, char** argv, const ViewerTestOptions& options);

} // namespace korvex::test
