/*
 * Checks the map widget using tiles that exist only in a temporary offline folder. SetUp writes a
 * three-by-three block of single-colour tiles around the home position and around an away
 * position. It then builds and shows the widget. Tests move the map with setPosition and judge
 * which tiles are drawn by sampling two pixels of the grabbed frame. Coordinates are compared
 * after rounding to float precision. The last test links the map to a GPS bar and a map button and
 * checks that two toggles leave everything at zero.
 */
#include "MapWidget.h"
#include "GPSMenuWidget.h"
#include "MapButtonWidget.h"

#include "OfflineTiles.h"
#include "ViewFakes.h"

#include <QLabel>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

namespace korvex {
namespace {

const QColor kHomeColour(20, 180, 40);
const QColor kAwayColour(200, 40, 160);
constexpr double kAwayLongitude = 126.9779692;
constexpr double kAwayLatitude = 37.566535;

// The tiles around a position, named as the map's tile loader looks them up in its offline
// folder: "osm_100-l-<map id>-<zoom>-<x>-<y>.png" with map id 8 for the custom tile server.
void writeOfflineTiles(const QString& dir, double longitude, double latitude, const QColor& c) {
    // Zoom 17 is the level the first test expects the map to start at, so these are the files the
    // loader looks up. The loop writes the centre tile and its eight neighbours.
    const test::TileIndex centre = test::tileAt(longitude, latitude, 17);
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            const QString name = QStringLiteral("%1/osm_100-l-8-%2-%3-%4.png")
                                     .arg(dir)
                                     .arg(centre.zoom)
                                     .arg(centre.x + dx)
                                     .arg(centre.y + dy);
            // A failed ASSERT inside this void helper returns only from the helper. SetUp carries
            // on, but gtest still records the failure against the test.
            ASSERT_TRUE(test::tileImage(c).save(name)) << name.toStdString();
        }
}

// Both sample points must match: one near the top-left, and one 10 px from the right and 40 px up
// from the bottom. A null grab, or a frame still showing other tiles, gives false. Callers poll
// this with qWaitFor until the tiles have been drawn.
bool shows(MapWidget& view, const QColor& colour) {
    const QImage picture = view.quickWidget()->grabFramebuffer();
    return !picture.isNull() && picture.pixelColor(10, 10) == colour &&
           picture.pixelColor(picture.width() - 10, picture.height() - 40) == colour;
}

class MapTest : public ::testing::Test {
protected:
    static MapTileSettings offlineSettings(const QTemporaryDir& offline,
                                           const QTemporaryDir& emptyServer,
                                           const QTemporaryDir& cache) {
        MapTileSettings s;
        // Tiles missing from the offline folder are looked for on a "server" that has none,
        // so nothing goes over the network.
        s.tileHost = QUrl::fromLocalFile(emptyServer.path()).toString() + "/";
        s.offlineDir = offline.path();
        s.cacheDir = cache.path();
        s.userAgent = "KorvexViewer-test";
        s.attribution = "test tiles";
        return s;
    }

    void SetUp() override {
        writeOfflineTiles(offline.path(), MapWidget::kHomeLongitude, MapWidget::kHomeLatitude,
                          kHomeColour);
        writeOfflineTiles(offline.path(), kAwayLongitude, kAwayLatitude, kAwayColour);
        // The offline folder is prepared before the map starts, as a user would.
        mapWidget = std::make_unique<MapWidget>(offlineSettings(offline, emptyServer, cache));
        mapWidget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mapWidget.get()));
    }

    MapWidget& map() { return *mapWidget; }

    // Looks up the QML marker by its objectName under the root item. findChild gives nullptr if no
    // such object exists.
    QObject* marker() {
        return mapWidget->quickWidget()->rootObject()->findChild<QObject*>("marker");
    }

    // The folders are declared before mapWidget, so they are destroyed after it. The map never
    // outlives its offline and cache paths.
    QTemporaryDir offline, emptyServer, cache;
    std::unique_ptr<MapWidget> mapWidget;
};

TEST_F(MapTest, StartsOnTheHomePositionAtTheStreetLayersDeepestZoom) {
    ASSERT_NE(map().quickWidget(), nullptr);
    EXPECT_EQ(map().objectName(), "MapWidget");
    EXPECT_EQ(map().windowTitle(), "Map");
    const QGeoCoordinate home(MapWidget::kHomeLatitude, MapWidget::kHomeLongitude);
    EXPECT_EQ(map().markerPosition(), home);
    EXPECT_LT(map().center().distanceTo(home), 0.01);
    EXPECT_DOUBLE_EQ(map().zoomLevel(), 17);
    EXPECT_TRUE(map().markerVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(map(), kHomeColour); }));
}

TEST_F(MapTest, MarkerAndCentreFollowReportedPositions) {
    map().setPosition(kAwayLongitude, kAwayLatitude);
    // The expected position is the float-rounded input, for example 126.9779692 becomes 126.9780
    // and 37.566535 becomes 37.56654.
    const QGeoCoordinate rounded(double(37.56654f), double(126.9780f));
    EXPECT_EQ(map().markerPosition(), rounded);
    EXPECT_LT(map().center().distanceTo(rounded), 0.01);
    EXPECT_DOUBLE_EQ(map().zoomLevel(), 17) << "the zoom stays";
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(map(), kAwayColour); }));

    // The marker is a QML object, so the spy is built from the SIGNAL string rather than a member
    // pointer.
    QSignalSpy moves(marker(), SIGNAL(coordinateChanged()));
    // The moved position is 126.9779792, 37.566536. This still rounds to 126.9780, 37.56654, so
    // the marker sees no change and emits nothing.
    map().setPosition(kAwayLongitude + 0.00001, kAwayLatitude + 0.000001);
    EXPECT_EQ(moves.count(), 0) << "a change in the eighth significant digit";
    EXPECT_EQ(map().markerPosition(), rounded);

    // Moving home changes the rounded value, so exactly one coordinateChanged is recorded.
    map().setPosition(MapWidget::kHomeLongitude, MapWidget::kHomeLatitude);
    EXPECT_EQ(moves.count(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(map(), kHomeColour); }));
}

TEST_F(MapTest, FillsItsAreaWhenResized) {
    map().resize(350, 250);
    // The embedded QQuickWidget must follow the outer widget's size. The QML root item must follow
    // in turn.
    EXPECT_TRUE(QTest::qWaitFor([&] { return map().quickWidget()->size() == QSize(350, 250); }));
    map().resize(600, 400);
    EXPECT_TRUE(QTest::qWaitFor([&] { return map().quickWidget()->rootObject()->width() == 600; }));
}

TEST_F(MapTest, MapButtonTogglesTheAreaAndResetsThePosition) {
    test::FakeOperations operations;
    GPSMenuWidget bar(nullptr);
    // The button gets the recording fake operations, the bar and the map, so each click can be
    // traced to a toggleMap call.
    MapButtonWidget button(&operations, &bar, &map());
    map().setPosition(kAwayLongitude, kAwayLatitude);
    bar.showPosition(kAwayLatitude, kAwayLongitude, 90);

    auto* mapButton = button.findChild<QPushButton*>("MapButton");
    ASSERT_NE(mapButton, nullptr);
    EXPECT_EQ(mapButton->text(), "Map");
    mapButton->click();
    EXPECT_TRUE(button.mapShown());
    mapButton->click();
    EXPECT_FALSE(button.mapShown());

    // The two clicks each reach the operations object once. They leave the marker, the centre and
    // all three bar labels at zero, written in the bar's exponent format.
    EXPECT_EQ(operations.calls, QStringList({"toggleMap", "toggleMap"}));
    EXPECT_EQ(map().markerPosition(), QGeoCoordinate(0, 0));
    EXPECT_LT(map().center().distanceTo(QGeoCoordinate(0, 0)), 1.0);
    for (const char* name : {"latitude", "longitude", "direction"})
        EXPECT_EQ(bar.findChild<QLabel*>(name)->text(), "0.000000e+00") << name;
}

} // namespace
} // namespace korvex
