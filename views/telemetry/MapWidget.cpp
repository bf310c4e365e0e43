#include "MapWidget.h"

#include "TelemetryText.h"
#include "TileWarningFilter.h"
#include "ViewerResources.h"

#include <QDebug>
#include <QHBoxLayout>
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
    const QByteArray json =
        QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QString pluginSource(const QVariantMap& parameters) {
    QString source = QStringLiteral("import QtLocation 5.15\nPlugin {\n    name: \"osm\"\n");
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        source += QStringLiteral("    PluginParameter { name: %1; value: %2 }\n")
                      .arg(qmlLiteral(it.key()), qmlLiteral(it.value()));
    return source + QStringLiteral("}\n");
}

} // namespace

MapWidget::MapWidget(const MapTileSettings& tiles, QWidget* parent) : QWidget(parent) {
    initViewerResources();
    initTelemetryViewResources();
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
    if (view_->status() != QQuickWidget::Ready || !view_->rootObject()) {
        for (const QQmlError& error : view_->errors())
            qWarning().noquote() << "[MapWidget] map view:" << error.toString();
        return;
    }
    map_ = view_->rootObject()->findChild<QObject*>(QStringLiteral("map"));
    marker_ = view_->rootObject()->findChild<QObject*>(QStringLiteral("marker"));
    if (!map_ || !marker_)
        return;
    attachPlugin(tiles);

    const QGeoCoordinate home(kHomeLatitude, kHomeLongitude);
    map_->setProperty("center", QVariant::fromValue(home));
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
    plugin->setParent(map_);
    QQmlEngine::setObjectOwnership(plugin, QQmlEngine::CppOwnership);
    map_->setProperty("plugin", QVariant::fromValue(plugin));
}

void MapWidget::setPosition(double longitude, double latitude) {
    if (!map_ || !marker_)
        return;
    const QGeoCoordinate position(roundedCoordinate(latitude), roundedCoordinate(longitude));
    if (marker_->property("coordinate").value<QGeoCoordinate>() != position)
        marker_->setProperty("coordinate", QVariant::fromValue(position));
    map_->setProperty("center", QVariant::fromValue(position));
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
