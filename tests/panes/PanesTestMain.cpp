// The pane and surface tests need one QApplication on a real display (Xvfb) with OpenGL;
// Mesa's software renderer draws the same pixels on every machine.
#include "EventItems.h"
#include "GlDriverPin.h"

#include <QApplication>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

Q_DECLARE_METATYPE(QMouseEvent*)

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("LIBGL_ALWAYS_SOFTWARE"))
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    // Mirror choices are saved to the viewer settings: never into the real home.
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    const QByteArray homePath = home.path().toLocal8Bit();
    setenv("HOME", homePath.constData(), 1);
    setenv("XDG_CONFIG_HOME", (homePath + "/.config").constData(), 1);
    setenv("XDG_DOCUMENTS_DIR", (homePath + "/Documents").constData(), 1);

    QApplication app(argc, argv);
    korvex::registerItemMetaTypes();
    qRegisterMetaType<QMouseEvent*>(); // for signal spies on the click signals
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new korvex::test::GlDriverPin);
    return RUN_ALL_TESTS();
}
