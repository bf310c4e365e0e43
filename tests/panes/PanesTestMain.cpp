// The pane and surface tests need one QApplication on a real display (Xvfb) with OpenGL;
// Mesa's software renderer draws the same pixels on every machine.
#include "reader/EventItems.h"

#include <QApplication>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

Q_DECLARE_METATYPE(QMouseEvent*)

namespace {

// Mesa unloads its driver at exit and the leak checker then cannot name the driver's own
// start-up allocations, so no suppression matches them. Keeping every loaded driver module
// mapped for the life of the process lets the checker see them for what they are.
int pinDriverModule(dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "_dri.so") != nullptr)
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

class GlDriverPin : public ::testing::Environment {
public:
    void SetUp() override {
        QOpenGLWidget probe;
        probe.resize(8, 8);
        probe.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));
        probe.grabFramebuffer();
        dl_iterate_phdr(pinDriverModule, nullptr);
    }
};

} // namespace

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
    ::testing::AddGlobalTestEnvironment(new GlDriverPin);
    return RUN_ALL_TESTS();
}
