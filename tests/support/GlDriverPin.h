// Mesa unloads its driver at exit and the leak checker then cannot name the driver's own
// start-up allocations, so no suppression matches them. Keeping every loaded driver module
// mapped for the life of the process lets the checker see them for what they are.
#pragma once

#include <QOpenGLWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace korvex::test {

inline int pinDriverModule(dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "_dri.so") != nullptr)
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

// Draws once with OpenGL so the driver is loaded, then pins it.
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

} // namespace korvex::test
