// The export dialog tests drive real dialogs, a real window and real threads through the viewer
// tests' common main(); the dialogs are seen and driven in the look the viewer gives them.
#include "ViewerTestMain.h"

// Where the window tests' cards begin (CaptureAndPrintTest.cpp).
extern const int64_t kWindowCardStart;

int main(int argc, char** argv) {
    korvex::test::ViewerTestOptions options;
    options.drives = {{kWindowCardStart, 12, 1}};
    options.darkStyle = true;
    return korvex::test::runViewerTests(argc, argv, options);
}
