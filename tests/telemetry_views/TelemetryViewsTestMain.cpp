// The panel tests drive real widgets and a QML map, so the whole run shares one QApplication.
// The map draws with the software scene graph, which works on any X server or none.
#include <QApplication>
#include <QStandardPaths>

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
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // A zone east of UTC shows a UTC/local mix-up in the time read-outs.
    if (qEnvironmentVariableIsEmpty("TZ"))
        setenv("TZ", "Asia/Seoul", 1);
    tzset();
    // Keeps the tile cache out of the user's own cache folder.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
