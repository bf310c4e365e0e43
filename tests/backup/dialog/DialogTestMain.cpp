// The dialog tests drive real widgets (and the whole window in one of them): one QApplication,
// the display of Xvfb (or Qt's offscreen platform without one), a silent sound device and a home
// folder of their own whose config.ini keeps the map off the network, in the viewer's style.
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

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libqoffscreen.so\nleak:libqxcb.so\nleak:libQt5XcbQpa.so\nleak:libx265\n"
           "leak:libGLX\nleak:libLLVM\nleak:swrast_dri\nleak:libdbus\n";
}

namespace {

// Plain grey tiles around a position at every zoom level, named as the map's offline folder
// holds them (map id 8 for a custom tile server).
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

// Tiles from an offline folder and an empty local "server": a map torn down with a tile request
// in flight leaks the request inside Qt Location.
void writeOfflineMapConfig(const QString& home, int64_t recordingsStart) {
    const QString offline = home + "/map-offline";
    const QString server = home + "/map-server";
    QDir().mkpath(offline);
    QDir().mkpath(server);
    writeOfflineTiles(offline, korvex::MapWidget::kHomeLongitude, korvex::MapWidget::kHomeLatitude);
    writeOfflineTiles(offline, 0, 0);
    for (int second = 0; second <= 200; second += 5) {
        const korvex::forge::DrivePoint p =
            korvex::forge::drivePointAt((recordingsStart + second) * 1000000);
        writeOfflineTiles(offline, p.longitude, p.latitude);
    }
    QDir().mkpath(QFileInfo(korvex::config::configIniPath()).absolutePath());
    QSettings ini(korvex::config::configIniPath(), QSettings::IniFormat);
    ini.setValue("Viewer/MapTileUrl", QUrl::fromLocalFile(server).toString() + "/{z}/{x}/{y}.png");
    ini.setValue("Viewer/MapOfflineDir", offline);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    setenv("HOME", qPrintable(home.path()), 1);
    for (const char* xdg : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        unsetenv(xdg);
    // A session bus that is not there fails at once instead of forking a launcher.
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
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // The dialogs look as they do in the viewer.
    QApplication::setStyle(new korvex::DarkStyle);
    writeOfflineMapConfig(home.path(), 1797000000);
    korvex::registerItemMetaTypes();
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        ::testing::AddGlobalTestEnvironment(new korvex::test::GlDriverPin);
    return RUN_ALL_TESTS();
}
