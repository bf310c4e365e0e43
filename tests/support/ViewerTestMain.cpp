#include "ViewerTestMain.h"

#include "ConfigPaths.h"
#include "DarkStyle.h"
#include "DriveRoute.h"
#include "EventItems.h"
#include "GlDriverPin.h"
#include "MapWidget.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

// Leaks inside system libraries only: the platform plugins, the OpenGL software driver and its
// code generator, the sound library's D-Bus client, the print system and libx265's encoder
// tables (the forge encodes the tests' cards in-process).
// No slow unwinder here (fast_unwind_on_malloc=0): under it, the software OpenGL driver's
// code generator deadlocks registering its unwind tables.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libqoffscreen.so\nleak:libqxcb.so\nleak:libQt5XcbQpa.so\nleak:libx265\n"
           "leak:libGLX\nleak:libLLVM\nleak:swrast_dri\nleak:libdbus\nleak:libcups\n";
}

namespace korvex::test {
namespace {

// Plain grey tiles around a position at every zoom level, named as the map's tile loader looks
// them up in its offline folder ("osm_100-l-<map id>-<zoom>-<x>-<y>.png", map id 8 for a custom
// tile server).
void writeOfflineTiles(const QString& dir, double longitude, double latitude) {
    static const QByteArray png = [] {
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(Qt::gray);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        tile.save(&buffer, "PNG");
        return bytes;
    }();
    const double mercatorY = std::asinh(std::tan(latitude * M_PI / 180.0));
    for (int zoom = 0; zoom <= 19; ++zoom) {
        const double n = std::pow(2.0, zoom);
        const int cx = int(std::floor((longitude + 180.0) / 360.0 * n));
        const int cy = int(std::floor((1.0 - mercatorY / M_PI) / 2.0 * n));
        for (int x = std::max(0, cx - 3); x <= std::min(int(n) - 1, cx + 3); ++x)
            for (int y = std::max(0, cy - 3); y <= std::min(int(n) - 1, cy + 3); ++y) {
                QFile file(
                    QStringLiteral("%1/osm_100-l-8-%2-%3-%4.png").arg(dir).arg(zoom).arg(x).arg(y));
                if (!file.exists() && file.open(QIODevice::WriteOnly))
                    file.write(png);
            }
    }
}

// Tiles come from an offline folder and an empty local "server", so the map never reaches out.
// The folder covers the map's start-up view, (0, 0), where the map button puts it, and the
// simulated drive during the tests' recordings: a map torn down with a tile request in flight
// leaks the request inside Qt Location.
void writeOfflineMapConfig(const QString& home, const std::vector<DriveStretch>& drives) {
    const QString offline = home + "/map-offline";
    const QString server = home + "/map-server";
    QDir().mkpath(offline);
    QDir().mkpath(server);
    writeOfflineTiles(offline, MapWidget::kHomeLongitude, MapWidget::kHomeLatitude);
    writeOfflineTiles(offline, 0, 0);
    for (const DriveStretch& drive : drives)
        for (int second = 0; second <= drive.seconds; second += std::max(1, drive.step)) {
            const forge::DrivePoint p = forge::drivePointAt((drive.start + second) * 1000000);
            writeOfflineTiles(offline, p.longitude, p.latitude);
        }
    QDir().mkpath(QFileInfo(config::configIniPath()).absolutePath());
    QSettings ini(config::configIniPath(), QSettings::IniFormat);
    ini.setValue("Viewer/MapTileUrl", QUrl::fromLocalFile(server).toString() + "/{z}/{x}/{y}.png");
    ini.setValue("Viewer/MapOfflineDir", offline);
}

} // namespace

int runViewerTests(int argc, char** argv, const ViewerTestOptions& options) {
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    setenv("HOME", qPrintable(home.path()), 1);
    for (const char* xdg : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        unsetenv(xdg);
    // Without a session bus the sound library's D-Bus client forks a launcher from the render
    // thread, and a child forked under the sanitizer can hang on its allocator lock. A bus that
    // is not there fails at once instead.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                "unix:path=" + QFile::encodeName(home.path()) + "/no-bus");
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
    if (options.darkStyle)
        QApplication::setStyle(new DarkStyle);
    writeOfflineMapConfig(home.path(), options.drives);
    registerItemMetaTypes();
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        ::testing::AddGlobalTestEnvironment(new GlDriverPin);
    return RUN_ALL_TESTS();
}

} // namespace korvex::test
