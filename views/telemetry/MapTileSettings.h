// Where the map takes its tiles: a tile server, an optional folder of tiles prepared for use
// without a network, and the disk cache, as the viewer's "config.ini" sets them.
#pragma once

#include <QString>
#include <QVariantMap>

namespace korvex {

struct MapTileSettings {
    // URL prefix under which tiles lie as "<zoom>/<x>/<y>.png".
    QString tileHost;
    QString offlineDir; // read before the server when set
    QString cacheDir;
    QString userAgent;
    QString attribution;
};

constexpr char kDefaultMapTileUrl[] = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";

// The prefix of a tile URL template ending in "{z}/{x}/{y}.png" (or "%z/%x/%y.png"); a plain
// prefix is taken as it is. Empty for a template with another layout or a scheme other than
// http(s) and file, which the tile loader cannot fetch.
QString tileHostFromTemplate(const QString& urlTemplate);

// Reads "Viewer/MapTileUrl", "Viewer/MapOfflineDir" and "Viewer/MapAttribution" from the INI
// file; unset or unusable values give the OpenStreetMap standard tiles. The cache lies in the
// user's cache folder.
MapTileSettings loadMapTileSettings(const QString& iniPath);

// The osm plugin's parameters for these settings. The provider list is never fetched, so
// nothing goes over the network before the first tile.
QVariantMap mapPluginParameters(const MapTileSettings& settings);

} // namespace korvex
