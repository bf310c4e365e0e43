// The panel tests drive real widgets, so the whole run shares one QApplication. They use the
// display when there is one (Xvfb) and Qt's offscreen platform otherwise.
#include "EventItems.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

// Qt is built without frame pointers: leak reports from its platform plugins only match the
// suppressions with the slow unwinder. (Both hooks are read only by sanitizer builds.)
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libqoffscreen.so\nleak:libqxcb.so\nleak:libQt5XcbQpa.so\n";
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A zone east of UTC shows a UTC/local mix-up in the listed start times.
    if (qEnvironmentVariableIsEmpty("TZ"))
        setenv("TZ", "Asia/Seoul", 1);
    tzset();
    QApplication app(argc, argv);
    korvex::registerItemMetaTypes(); // the list signals carry item pointers
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
