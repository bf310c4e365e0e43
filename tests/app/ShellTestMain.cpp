// The shell tests need one QApplication for the whole run; no display is needed.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

// Qt's offscreen platform plugin never frees its screen objects. Its frames only show up in
// leak reports with the slow unwinder, as Qt is built without frame pointers. (Both hooks are
// read only by sanitizer builds.)
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libqoffscreen.so\n";
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A zone east of UTC shows a UTC/local mix-up in the log time stamp.
    if (qEnvironmentVariableIsEmpty("TZ"))
        setenv("TZ", "Asia/Seoul", 1);
    tzset();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
