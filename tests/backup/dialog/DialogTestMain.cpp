// The dialog tests drive real widgets (and the whole window in one of them) through the viewer
// tests' common main(), in the viewer's style.
#include "ViewerTestMain.h"

int main(int argc, char** argv) {
    korvex::test::ViewerTestOptions options;
    options.drives = {{1797000000, 200, 5}}; // the backed-up cards' drives
    options.darkStyle = true;
    return korvex::test::runViewerTests(argc, argv, options);
}
