// The street map with one marker at the vehicle's current GPS position.
#pragma once

#include "MapRoute.h"
#include "MapTileSettings.h"

#include <QGeoCoordinate>
#include <QWidget>

#include <optional>

class QQuickWidget;

namespace korvex {

class MapWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHomeLongitude = 127.1748886;
    static constexpr double kHomeLatitude = 37.4350678;
    static constexpr double kHomeZoom = 18;

    explicit MapWidget(const MapTileSettings& tiles, QWidget* parent = nullptr);
    ~MapWidget() override;

    // Moves the marker and the map's centre to the position, kept to 7 significant digits;
    // the zoom stays as it is. While the map is hidden only the marker moves: the centre
    // follows when it is shown again, so a hidden map asks for no tiles.
    void setPosition(double longitude, double latitude);
    // No marker until the next position, as when other media are opened.
    void clearMarker();
    // The text over the map saying that tiles cannot be loaded; empty while none failed.
    QString tileNotice() const;

    // Draws `route` (an empty one clears it), marks its events and fits the map to it; the
    // marker goes to its start.
    void setRoute(const MapRoute& route);
    const MapRoute& route() const { return route_; }
    // The coordinates the route line holds, as the map has them.
    QList<QGeoCoordinate> routePath() const;
    int routeEventCount() const;

    QGeoCoordinate markerPosition() const;
    QGeoCoordinate center() const;
    double zoomLevel() const;
    bool markerVisible() const;
    // Null when the map could not be set up (the QML modules are missing).
    QQuickWidget* quickWidget() const { return view_; }

signals:
    // A tap on the map near the route: the moment of the nearest route point.
    void routePointClicked(qint64 timeMs);

private slots:
    void onTapped(const QVariant& coordinate, const QVariant& toleranceMetres);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void attachPlugin(const MapTileSettings& tiles);
    void tileFailed(const QString& error);

    MapRoute route_;
    MapTileSettings tiles_;
    bool pluginAttached_ = false; // the tile loader starts with the first showing
    // What the view is to do once shown, asked for while it was hidden.
    std::optional<QGeoCoordinate> pendingCentre_;
    bool routeFitPending_ = false;
    QQuickWidget* view_ = nullptr;
    QObject* map_ = nullptr;
    QObject* marker_ = nullptr;
    QObject* routeLine_ = nullptr;
};

} // namespace korvex
