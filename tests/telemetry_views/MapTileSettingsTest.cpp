/*
 * Tests of how the map's tile settings are derived. tileHostFromTemplate turns a URL template into
 * the host prefix the map plugin takes, and loadMapTileSettings reads that template and the
 * offline folder from the viewer's ini, falling back to defaults. mapPluginParameters turns the
 * result into the plugin's parameter map. passTileWarning lets one repeated tile fetch warning
 * through per minute and passes every other message.
 */
#include "MapTileSettings.h"
#include "TileWarningFilter.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvex {
namespace {

// The cases show which templates are accepted: a {z}/{x}/{y} or %z/%x/%y path, or a bare base URL,
// which is trimmed and given a trailing slash. Another coordinate order, a non-http or file
// scheme, an empty host or an empty string all give "".
TEST(MapTileSettings, TemplatesBecomeTileHosts) {
    const struct {
        const char* urlTemplate;
        const char* host;
    } cases[] = {
        {"https://tile.openstreetmap.org/{z}/{x}/{y}.png", "https://tile.openstreetmap.org/"},
        {"https://tiles.example.net/osm/%z/%x/%y.png", "https://tiles.example.net/osm/"},
        {" https://tiles.example.net/base ", "https://tiles.example.net/base/"},
        {"file:///srv/tiles/{z}/{x}/{y}.png", "file:///srv/tiles/"},
        {"https://tiles.example.net/{z}/{y}/{x}.jpg", ""}, // another layout
        {"ftp://tiles.example.net/{z}/{x}/{y}.png", ""},
        {"https:///{z}/{x}/{y}.png", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tileHostFromTemplate(c.urlTemplate), c.host) << c.urlTemplate;
}

TEST(MapTileSettings, ReadFromTheViewerIni) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("config.ini");

    // The ini does not exist yet, so every field comes from the defaults.
    MapTileSettings defaults = loadMapTileSettings(ini);
    EXPECT_EQ(defaults.tileHost, "https://tile.openstreetmap.org/");
    EXPECT_TRUE(defaults.offlineDir.isEmpty());
    EXPECT_TRUE(defaults.cacheDir.endsWith("/maptiles"));
    EXPECT_TRUE(defaults.userAgent.startsWith("KorvexViewer/"));

    {
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue("Viewer/MapTileUrl", "https://maps.example.org/t/{z}/{x}/{y}.png");
        settings.setValue("Viewer/MapOfflineDir", "/data/tiles");
    }
    MapTileSettings custom = loadMapTileSettings(ini);
    EXPECT_EQ(custom.tileHost, "https://maps.example.org/t/");
    EXPECT_EQ(custom.offlineDir, "/data/tiles");

    // This temporary QSettings is destroyed at the end of the statement, which writes the value
    // before the next load.
    QSettings(ini, QSettings::IniFormat).setValue("Viewer/MapTileUrl", "not a url {z}");
    EXPECT_EQ(loadMapTileSettings(ini).tileHost, "https://tile.openstreetmap.org/")
        << "an unusable template falls back to the standard tiles";
}

TEST(MapTileSettings, PluginNeverFetchesTheProviderListAndGetsNoEmptyValues) {
    MapTileSettings s;
    s.tileHost = "https://tile.openstreetmap.org/";
    s.cacheDir = "/cache/maptiles";
    s.userAgent = "KorvexViewer/1.0.1";
    QVariantMap p = mapPluginParameters(s);
    EXPECT_EQ(p.value("osm.mapping.providersrepository.disabled"), true);
    EXPECT_EQ(p.value("osm.mapping.custom.host"), s.tileHost);
    EXPECT_EQ(p.value("osm.mapping.cache.directory"), s.cacheDir);
    EXPECT_EQ(p.value("osm.useragent"), s.userAgent);
    // An empty offline folder leaves the key out rather than passing an empty value.
    EXPECT_FALSE(p.contains("osm.mapping.offline.directory"));
    EXPECT_FALSE(p.contains("osm.mapping.custom.datacopyright"));

    s.offlineDir = "/data/tiles";
    EXPECT_EQ(mapPluginParameters(s).value("osm.mapping.offline.directory"), s.offlineDir);
}

TEST(TileWarningFilter, PassesOneTileWarningPerMinuteAndEverythingElse) {
    const QString tile = "QGeoTileRequestManager: Failed to fetch tile (1,2,3) 5 times, giving up.";
    // last holds the time in ms of the last tile warning passed, and -1 before any has passed.
    int64_t last = -1;
    EXPECT_TRUE(passTileWarning(tile, 1000, last));
    EXPECT_FALSE(passTileWarning(tile, 2000, last));
    // Other messages always pass and leave last alone; otherwise 61000 would be only 59000 ms
    // after 2000 and would be blocked.
    EXPECT_TRUE(passTileWarning("moveTime = 2023-11-15 07:13:20", 2000, last));
    // A tile warning passes only when at least 60000 ms have passed since the last one: 60999 −
    // 1000 falls 1 ms short, while 61000 reaches it and resets last.
    EXPECT_FALSE(passTileWarning(tile, 60999, last));
    EXPECT_TRUE(passTileWarning(tile, 61000, last));
    EXPECT_FALSE(passTileWarning(tile, 61001, last));
}

} // namespace
} // namespace korvex
