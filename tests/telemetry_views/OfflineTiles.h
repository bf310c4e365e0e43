// A few single-colour map tiles written where the map's tile loader looks for them.
#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>

#include <cmath>

namespace korvex::test {

struct TileIndex {
    int zoom, x, y;
};

// The slippy-map tile holding a position.
inline TileIndex tileAt(double longitude, double latitude, int zoom) {
    const double n = std::pow(2.0, zoom);
    const double rad = latitude * M_PI / 180.0;
    return {zoom, int(std::floor((longitude + 180.0) / 360.0 * n)),
            int(std::floor((1.0 - std::asinh(std::tan(rad)) / M_PI) / 2.0 * n))};
}

inline QImage tileImage(const QColor& colour) {
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(colour);
    return tile;
}

// The tile in the server layout "<zoom>/<x>/<y>.png" under `root`.
inline bool writeServerTile(const QString& root, TileIndex t, const QColor& colour) {
    const QString dir = QStringLiteral("%1/%2/%3").arg(root).arg(t.zoom).arg(t.x);
    return QDir().mkpath(dir) &&
           tileImage(colour).save(QStringLiteral("%1/%2.png").arg(dir).arg(t.y));
}

} // namespace korvex::test
