/*
 * Hosts the QML map in a widget and drives it from C++. The constructor loads the QML scene and
 * finds its map, marker and route objects by object name, and later calls set their properties or
 * invoke the scene's showRoute function. The tile plugin is built from QML text and attached only
 * on the first showing. While the widget is hidden, centring and route fitting are held until
 * showEvent. Taps from the scene become route times, and tile failures from the shared notifier
 * fill the scene's notice.
 */
#include "MapWidget.h"

#include "TelemetryText.h"
#include "TileWarningFilter.h"
#include "ViewerResources.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>

#include <algorithm>

// The resources of a static library register only when asked for, and only from outside any
// namespace.
static void initTelemetryViewResources() {
    Q_INIT_RESOURCE(telemetry_views);
}

namespace korvex {

namespace {

// A JavaScript literal for a plugin parameter value, with every quote and backslash escaped.
QString qmlLiteral(const QVariant& value) {
    // The value is wrapped in a one-element JSON array so that strings, booleans and numbers all
    // serialise. The outer brackets are then cut, so ["abc"] leaves "abc" with its quotes.
    const QByteArray json =
        QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// A QML list property read from C++: a JavaScript array arrives wrapped in a QJSValue.
QVariantList qmlList(const QVariant& value) {
    if (value.userType() == qMetaTypeId<QJSValue>())
        return value.value<QJSValue>().toVariant().toList();
    return value.toList();
}

QString pluginSource(const QVariantMap& parameters) {
    // Each map entry becomes one PluginParameter child, so the key "osm.useragent" with the value
    // "X" gives PluginParameter { name: "osm.useragent"; value: "X" }.
    QString source = QStringLiteral("import QtLocation 5.15\nPlugin {\n    name: \"osm\"\n");
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        source += QStringLiteral("    PluginParameter { name: %1; value: %2 }\n")
                      .arg(qmlLiteral(it.key()), qmlLiteral(it.value()));
    return source + QStringLiteral("}\n");
}

} // namespace

MapWidget::MapWidget(const MapTileSettings& tiles, QWidget* parent)
    : QWidget(parent), tiles_(tiles) {
    // Both resource sets must be registered before setSource below reads the qrc QML file.
    initViewerResources();
    initTelemetryViewResources();
    // The filter is installed before any tile can be requested, so even the first failure warning
    // is filtered and reported.
    installTileWarningFilter();
    setObjectName(QStringLiteral("MapWidget"));
    setWindowTitle(QStringLiteral("Map"));
    resize(400, 250);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    view_ = new QQuickWidget(this);
    view_->resize(400, 250);
    view_->setResizeMode(QQuickWidget::SizeRootObjectToView);
    view_->setSource(QUrl(QStringLiteral("qrc:/telemetry/MapView.qml")));
    layout->addWidget(view_);
    // When the scene fails to load, map_ and marker_ stay null and the widget is an empty view.
    // Most methods below return early on those null pointers.
    if (view_->status() != QQuickWidget::Ready || !view_->rootObject()) {
        for (const QQmlError& error : view_->errors())
            qWarning().noquote() << "[MapWidget] map view:" << error.toString();
        return;
    }
    // routeLine_ may stay null without disabling the map; only the map and the marker are required
    // below.
    map_ = view_->rootObject()->findChild<QObject*>(QStringLiteral("map"));
    marker_ = view_->rootObject()->findChild<QObject*>(QStringLiteral("marker"));
    routeLine_ = view_->rootObject()->findChild<QObject*>(QStringLiteral("route"));
    if (!map_ || !marker_)
        return;
    // The connect is string-based because the root object's tapped signal is declared in QML and
    // has no C++ member pointer.
    connect(view_->rootObject(), SIGNAL(tapped(QVariant, QVariant)), this,
            SLOT(onTapped(QVariant, QVariant)));
    connect(tileFailureNotifier(), &TileFailureNotifier::tileFailed, this, &MapWidget::tileFailed);

    const QGeoCoordinate home(kHomeLatitude, kHomeLongitude);
    map_->setProperty("center", QVariant::fromValue(home));
    // The home zoom is capped by what the map allows, so 18 against a maximum of 17 gives 17.
    const double highest = map_->property("maximumZoomLevel").toDouble();
    map_->setProperty("zoomLevel", std::min(kHomeZoom, highest));
    marker_->setProperty("coordinate", QVariant::fromValue(home));
}

MapWidget::~MapWidget() = default;

void MapWidget::attachPlugin(const MapTileSettings& tiles) {
    QQmlComponent component(view_->engine());
    component.setData(pluginSource(mapPluginParameters(tiles)).toUtf8(), QUrl());
    QObject* plugin = component.create(view_->rootContext());
    if (!plugin) {
        qWarning().noquote() << "[MapWidget] map plugin:" << component.errorString();
        return;
    }
    // The plugin is parented to the map and kept in C++ ownership, so QML's garbage collector does
    // not delete it while the map uses it.
    plugin->setParent(map_);
    QQmlEngine::setObjectOwnership(plugin, QQmlEngine::CppOwnership);
    map_->setProperty("plugin", QVariant::fromValue(plugin));
}

void MapWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!map_ || !marker_)
        return;
    // Tiles are only wanted once the map is seen.
    if (!pluginAttached_) {
        // The flag is set before attaching, so an attach that fails is not tried again on the next
        // show.
        pluginAttached_ = true;
        attachPlugin(tiles_);
    }
    // A pending route fit redraws and fits the whole route and takes precedence over a pending
    // centre. In either case the stored centre is dropped.
    if (routeFitPending_) {
        setRoute(route_);
    } else if (pendingCentre_) {
        map_->setProperty("center", QVariant::fromValue(*pendingCentre_));
    }
    pendingCentre_.reset();
}

void MapWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A notice from before is no longer known to be true; the next failure shows it again.
    if (QQuickItem* notice =
            view_ && view_->rootObject()
                ? view_->rootObject()->findChild<QQuickItem*>(QStringLiteral("tileNotice"))
                : nullptr)
        notice->setProperty("text", QString());
}

void MapWidget::setPosition(double longitude, double latitude) {
    if (!map_ || !marker_)
        return;
    // Comparing the rounded values skips the property write, and the change notifications it would
    // cause, for positions that are equal at that precision.
    const QGeoCoordinate position(roundedCoordinate(latitude), roundedCoordinate(longitude));
    if (marker_->property("coordinate").value<QGeoCoordinate>() != position)
        marker_->setProperty("coordinate", QVariant::fromValue(position));
    marker_->setProperty("hasPosition", true);
    if (isVisible())
        map_->setProperty("center", QVariant::fromValue(position));
    else
        pendingCentre_ = position;
}

void MapWidget::clearMarker() {
    if (marker_)
        marker_->setProperty("hasPosition", false);
}

QString MapWidget::tileNotice() const {
    QObject* notice = view_ && view_->rootObject()
                          ? view_->rootObject()->findChild<QObject*>(QStringLiteral("tileNotice"))
                          : nullptr;
    return notice ? notice->property("text").toString() : QString();
}

void MapWidget::tileFailed(const QString& error) {
    // A hidden map shows no notice; hideEvent clears it, and the next failure while the map is
    // visible writes it again.
    if (!isVisible() || !view_ || !view_->rootObject())
        return;
    QObject* notice = view_->rootObject()->findChild<QObject*>(QStringLiteral("tileNotice"));
    if (!notice)
        return;
    const QString source =
        tiles_.tileHost.isEmpty() ? QStringLiteral("the tile server") : tiles_.tileHost;
    notice->setProperty(
        "text", QStringLiteral("Map tiles cannot be loaded from %1 (%2). The position is still "
                               "read out below; for a map without a network, prepare offline "
                               "tiles and set Viewer/MapOfflineDir (see README).")
                    .arg(source, error.isEmpty() ? QStringLiteral("no answer") : error));
}

void MapWidget::setRoute(const MapRoute& route) {
    route_ = route;
    if (!map_ || !marker_)
        return;
    QVariantList path;
    path.reserve(int(route.points.size()));
    for (const MapRoutePoint& p : route.points)
        path.append(QVariant::fromValue(QGeoCoordinate(p.latitude, p.longitude)));
    QVariantList events;
    for (const MapRouteEvent& e : route.events)
        events.append(
            QVariantMap{{QStringLiteral("coordinate"),
                         QVariant::fromValue(QGeoCoordinate(e.at.latitude, e.at.longitude))},
                        {QStringLiteral("label"), e.label}});
    // Hidden, the map only takes the route; it fits its view to it when shown.
    routeFitPending_ = !isVisible();
    // The third argument tells the scene whether to fit its view to the route now. While the
    // widget is hidden it is false, and showEvent calls setRoute again with the stored route.
    QMetaObject::invokeMethod(view_->rootObject(), "showRoute", Q_ARG(QVariant, path),
                              Q_ARG(QVariant, events), Q_ARG(QVariant, !routeFitPending_));
    if (!route.points.empty())
        marker_->setProperty("coordinate", path.first());
}

QList<QGeoCoordinate> MapWidget::routePath() const {
    QList<QGeoCoordinate> out;
    if (routeLine_ == nullptr)
        return out;
    // The list is read back from the QML route line, so it shows what the scene holds rather than
    // route_.
    const QVariantList path = qmlList(routeLine_->property("path"));
    for (const QVariant& v : path)
        out.append(v.value<QGeoCoordinate>());
    return out;
}

int MapWidget::routeEventCount() const {
    QObject* view = view_ && view_->rootObject()
                        ? view_->rootObject()->findChild<QObject*>(QStringLiteral("routeEvents"))
                        : nullptr;
    return view ? qmlList(view->property("model")).size() : 0;
}

void MapWidget::onTapped(const QVariant& coordinate, const QVariant& toleranceMetres) {
    const int nearest =
        nearestRoutePoint(route_, coordinate.value<QGeoCoordinate>(), toleranceMetres.toDouble());
    if (nearest >= 0)
        emit routePointClicked(route_.points[size_t(nearest)].timeMs);
}

QGeoCoordinate MapWidget::markerPosition() const {
    return marker_ ? marker_->property("coordinate").value<QGeoCoordinate>() : QGeoCoordinate();
}

QGeoCoordinate MapWidget::center() const {
    return map_ ? map_->property("center").value<QGeoCoordinate>() : QGeoCoordinate();
}

double MapWidget::zoomLevel() const {
    return map_ ? map_->property("zoomLevel").toDouble() : 0;
}

bool MapWidget::markerVisible() const {
    return marker_ && marker_->property("visible").toBool();
}

} // namespace korvex
