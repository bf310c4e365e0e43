// The window tests drive real widgets and threads: one QApplication for the whole run, the
// display of Xvfb (or Qt's offscreen platform without one) and a silent sound device.
#include "reader/EventItems.h"
#include "tests/support/GlDriverPin.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

// No slow unwinder here (fast_unwind_on_malloc=0): under it, the software OpenGL driver's
// code generator deadlocks registering its unwind tables.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libqoffscreen.so\nleak:libqxcb.so\nleak:libQt5XcbQpa.so\nleak:libx265\n"
           "leak:libGLX\nleak:libLLVM\nleak:swrast_dri\nleak:libdbus\n";
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    if (qEnvironmentVariableIsEmpty("TZ"))
        setenv("TZ", "Asia/Seoul", 1);
    tzset();
    // The window writes its settings under the documents folder: keep them out of the user's.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    korvex::registerItemMetaTypes();
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        ::testing::AddGlobalTestEnvironment(new korvex::test::GlDriverPin);
    return RUN_ALL_TESTS();
}
