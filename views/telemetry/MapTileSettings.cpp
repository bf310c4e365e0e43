/*
 * Turns the viewer's INI settings into the osm map plugin's parameters. A tile URL template is cut
 * down to a host prefix, an unusable value falls back to the default server, and parameters left
 * empty are dropped before the plugin sees them.
 */
#include "MapTileSettings.h"

#include "ViewerSettings.h"

#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace korvex {

QString tileHostFromTemplate(const QString& urlTemplate) {
    QString prefix = urlTemplate.trimmed();
    // A template such as the default loses its "{z}/{x}/{y}.png" tail, which leaves the scheme and
    // host, and a trailing slash is added further down.
    for (const char* tail : {"{z}/{x}/{y}.png", "%z/%x/%y.png"}) {
        if (prefix.endsWith(QLatin1String(tail))) {
            prefix.chop(int(qstrlen(tail)));
            break;
        }
    }
    // A placeholder that remains after the cut means a layout that a plain "<zoom>/<x>/<y>.png"
    // prefix cannot express.
    if (prefix.contains('{') || prefix.contains('%'))
        return {};
    const QUrl url(prefix);
    const QString scheme = url.scheme();
    if (!url.isValid() || !(scheme == "https" || scheme == "http" || scheme == "file"))
        return {};
    // A file URL may have no host, as for a local tile folder, but the web schemes need one.
    if (scheme != "file" && url.host().isEmpty())
        return {};
    if (!prefix.endsWith('/'))
        prefix += '/';
    return prefix;
}

MapTileSettings loadMapTileSettings(const QString& iniPath) {
    QSettings ini(iniPath, QSettings::IniFormat);
    MapTileSettings s;
    s.tileHost =
        tileHostFromTemplate(ini.value("Viewer/MapTileUrl", kDefaultMapTileUrl).toString());
    // An unusable configured template falls back to the default server, so the map is not left
    // without a source.
    if (s.tileHost.isEmpty())
        s.tileHost = tileHostFromTemplate(kDefaultMapTileUrl);
    s.offlineDir = ini.value("Viewer/MapOfflineDir").toString().trimmed();
    s.attribution =
        ini.value("Viewer/MapAttribution", QStringLiteral("OpenStreetMap contributors")).toString();
    s.cacheDir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                 QStringLiteral("/maptiles");
    s.userAgent = QStringLiteral("KorvexViewer/%1 (drive recorder viewer; Qt Location)")
                      .arg(QLatin1String(config::kViewerVersion));
    return s;
}

QVariantMap mapPluginParameters(const MapTileSettings& s) {
    QVariantMap p;
    p.insert("osm.useragent", s.userAgent);
    p.insert("osm.mapping.providersrepository.disabled", true);
    p.insert("osm.mapping.custom.host", s.tileHost);
    p.insert("osm.mapping.custom.datacopyright", s.attribution);
    p.insert("osm.mapping.cache.directory", s.cacheDir);
    p.insert("osm.mapping.offline.directory", s.offlineDir);
    // A parameter without a value keeps the plugin from ever attaching: leave such ones out.
    for (auto it = p.begin(); it != p.end();) {
        if (it.value().toString().isEmpty())
            it = p.erase(it);
        else
            ++it;
    }
    return p;
}

} // namespace korvex
