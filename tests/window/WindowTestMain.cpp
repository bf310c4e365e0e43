// The window tests drive real widgets and threads through the viewer tests' common main().
#include "ViewerTestMain.h"

int main(int argc, char** argv) {
    korvex::test::ViewerTestOptions options;
    options.drives = {{1797057000, 12, 1}}; // where the tests' forged media begin
    return korvex::test::runViewerTests(argc, argv, options);
}
