// The route layer of the map: the playing trip's fixes as a line with its events marked, fitted
// on start, drawn with offline tiles and with none, and a tap on it asking to seek there.
#include "MapWidget.h"

#include <QApplication>
#include <QDir>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace korvex {
namespace {

// Every offline tile is filled with this one colour. The test reads pixel (5, 5) and compares it
// exactly with this colour to prove that the tiles were drawn.
const QColor kTileColour(230, 226, 200);
// Pixels are compared exactly with this colour, so the route line has to be drawn in precisely
// this colour to be found.
const QColor kRouteColour(0x1f, 0x6f, 0xe0);

// A drive east and a little north through central Seoul, one point every 10 s.
MapRoute seoulRoute() {
    // Point i is at latitude 37.5650 + 0.0004·i and longitude 126.9760 + 0.0012·i, at
    // 1797000000000 + 10000·i ms. Point 7, for example, is at 37.5678, 126.9844, 70 s after the
    // first. The single event copies point 5's fix.
    MapRoute route;
    for (int i = 0; i < 8; ++i)
        route.points.push_back(
            {37.5650 + i * 0.0004, 126.9760 + i * 0.0012, 1797000000000LL + i * 10000});
    route.events.push_back({route.points[5], QStringLiteral("Event")});
    return route;
}

// Offline tiles of one colour over the route's area at the zooms a fit can choose.
void writeTiles(const QString& dir) {
    // Tile indices follow the usual Web Mercator scheme with n = 2^zoom tiles on each side. At
    // zoom 12, for example, n = 4096, and longitude 126.970 gives floor(306.97 / 360 · 4096) =
    // 3492.
    for (int zoom = 12; zoom <= 17; ++zoom) {
        const double n = std::pow(2.0, zoom);
        auto tx = [&](double lon) { return int(std::floor((lon + 180.0) / 360.0 * n)); };
        auto ty = [&](double lat) {
            const double r = lat * M_PI / 180.0;
            return int(std::floor((1.0 - std::asinh(std::tan(r)) / M_PI) / 2.0 * n));
        };
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(kTileColour);
        // The box spans longitudes 126.970 to 126.990 and latitudes 37.572 down to 37.562, which
        // covers the whole route. Latitude 37.572 is the lower bound because tile y grows
        // southward. One extra tile is added on each side. The same image is saved under every
        // name. An ASSERT here ends only this helper, not SetUp.
        for (int x = tx(126.970) - 1; x <= tx(126.990) + 1; ++x)
            for (int y = ty(37.572) - 1; y <= ty(37.562) + 1; ++y)
                ASSERT_TRUE(tile.save(QStringLiteral("%1/osm_100-l-8-%2-%3-%4.png")
                                          .arg(dir)
                                          .arg(zoom)
                                          .arg(x)
                                          .arg(y)));
    }
}

class RouteMapTest : public ::testing::TestWithParam<bool> {
protected:
    // The tile host is the file URL of an empty temporary directory, so any tile the offline set
    // lacks is never found. Each run also gets its own cache. The window has to be exposed before
    // frames can be grabbed or coordinates converted.
    void SetUp() override {
        const bool withTiles = GetParam();
        if (withTiles)
            writeTiles(offline.path());
        MapTileSettings s;
        s.tileHost = QUrl::fromLocalFile(emptyServer.path()).toString() + "/";
        s.offlineDir = offline.path();
        s.cacheDir = cache.path();
        s.userAgent = "KorvexViewer-test";
        map = std::make_unique<MapWidget>(s);
        map->resize(400, 250);
        map->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(map.get()));
    }

    // Calls the QML map's fromCoordinate with clipping off, so a coordinate outside the view still
    // gets a position rather than an invalid point. The fit check can then print where it fell.
    QPointF pixelOf(const MapRoutePoint& p) {
        QObject* m = map->quickWidget()->rootObject()->findChild<QObject*>("map");
        QPointF at;
        QMetaObject::invokeMethod(m, "fromCoordinate", Q_RETURN_ARG(QPointF, at),
                                  Q_ARG(QGeoCoordinate, QGeoCoordinate(p.latitude, p.longitude)),
                                  Q_ARG(bool, false));
        return at;
    }

    // Whether the route's colour shows near `at`.
    bool routeShowsAt(QPointF at) {
        // The frame is grabbed again on every call so that a polling wait sees new renders. A 7×7
        // neighbourhood is searched because edge pixels of the line may not carry the exact
        // colour.
        const QImage picture = map->quickWidget()->grabFramebuffer();
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -3; dy <= 3; ++dy) {
                const QPoint p = at.toPoint() + QPoint(dx, dy);
                if (picture.rect().contains(p) && picture.pixelColor(p) == kRouteColour)
                    return true;
            }
        return false;
    }

    // Each directory is removed along with its fixture. The emptyServer directory never gets any
    // files.
    QTemporaryDir offline, emptyServer, cache;
    std::unique_ptr<MapWidget> map;
};

TEST_P(RouteMapTest, HoldsTheTripsPointsFitsThemAndATapSeeks) {
    const MapRoute route = seoulRoute();
    map->setRoute(route);
    const QList<QGeoCoordinate> path = map->routePath();
    ASSERT_EQ(path.size(), int(route.points.size()));
    for (int i = 0; i < path.size(); ++i)
        EXPECT_EQ(path[i], QGeoCoordinate(route.points[size_t(i)].latitude,
                                          route.points[size_t(i)].longitude));
    EXPECT_EQ(map->routeEventCount(), 1);
    // After setRoute, the position marker sits on the route's first point.
    EXPECT_EQ(map->markerPosition(),
              QGeoCoordinate(route.points[0].latitude, route.points[0].longitude));

    // Fitted: every point inside the view, and the route spans much of it.
    const QRectF view(0, 0, map->width(), map->height());
    for (const MapRoutePoint& p : route.points)
        EXPECT_TRUE(view.contains(pixelOf(p))) << pixelOf(p).x() << "," << pixelOf(p).y();
    // Width 400 makes the threshold 400 / 3 = 133 px in integer division, so the first and last
    // points must be more than 133 px apart across.
    EXPECT_GT(std::abs(pixelOf(route.points.back()).x() - pixelOf(route.points.front()).x()),
              map->width() / 3);

    // Between two points the line is drawn, on the tiles or on the plain background.
    const QPointF middle = (pixelOf(route.points[2]) + pixelOf(route.points[3])) / 2;
    // The midpoint between points 2 and 3 lies on a segment, away from any fix, so a hit there
    // proves a line is drawn and not just dots. qWaitFor polls until rendering catches up or its
    // timeout passes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return routeShowsAt(middle); }));
    if (GetParam())
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return map->quickWidget()->grabFramebuffer().pixelColor(5, 5) == kTileColour; }));
    // The screenshot goes to route-tiles.png or route-plain.png in the temp directory, so it can
    // be inspected afterwards.
    map->quickWidget()->grabFramebuffer().save(
        QStringLiteral("%1/route-%2.png")
            .arg(QDir::tempPath(), GetParam() ? QStringLiteral("tiles") : QStringLiteral("plain")));

    QSignalSpy seeks(map.get(), &MapWidget::routePointClicked);
    // The click is 3 px right and 2 px down from point 4, so it lands off the exact fix and relies
    // on the hit tolerance.
    QTest::mouseClick(map->quickWidget(), Qt::LeftButton, {},
                      (pixelOf(route.points[4]) + QPointF(3, 2)).toPoint());
    // wait waits for a new signal, so the count check covers the case where the signal was already
    // emitted during the click.
    ASSERT_TRUE(seeks.wait(2000) || seeks.count() == 1);
    ASSERT_EQ(seeks.count(), 1);
    EXPECT_EQ(seeks.first().first().toLongLong(), route.points[4].timeMs);

    // A tap far from the route seeks nowhere.
    QTest::mouseClick(map->quickWidget(), Qt::LeftButton, {},
                      (pixelOf(route.points[4]) + QPointF(0, 60)).toPoint());
    // Lets queued events run before checking that no second seek was requested.
    QTest::qWait(200);
    EXPECT_EQ(seeks.count(), 1);

    // An empty route clears both the path and the event markers.
    map->setRoute(MapRoute{});
    EXPECT_TRUE(map->routePath().isEmpty());
    EXPECT_EQ(map->routeEventCount(), 0);
}

// Runs the fixture twice: with offline tiles (true) and with none (false).
INSTANTIATE_TEST_SUITE_P(OfflineTilesAndNone, RouteMapTest, ::testing::Values(true, false));

// The third argument is a distance in metres, since atDistanceAndAzimuth takes metres.
// Neighbouring points are about 115 m apart, so a spot 20 m north of point 3 stays nearest to it,
// while 500 m north is beyond the 30 m tolerance. An empty route or an invalid coordinate gives
// -1.
TEST(RouteMath, NearestPointWithinTheTolerance) {
    const MapRoute route = seoulRoute();
    const QGeoCoordinate onThird(route.points[3].latitude, route.points[3].longitude);
    EXPECT_EQ(nearestRoutePoint(route, onThird, 5), 3);
    EXPECT_EQ(nearestRoutePoint(route, onThird.atDistanceAndAzimuth(20, 0), 30), 3);
    EXPECT_EQ(nearestRoutePoint(route, onThird.atDistanceAndAzimuth(500, 0), 30), -1);
    EXPECT_EQ(nearestRoutePoint(MapRoute{}, onThird, 30), -1);
    EXPECT_EQ(nearestRoutePoint(route, QGeoCoordinate(), 30), -1);
}

} // namespace
} // namespace korvex

// Makes AddressSanitizer use the slower, fuller stack unwinding when it records allocations.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
// Leak reports whose stacks pass through these Qt platform plugin libraries are suppressed.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libqoffscreen.so\nleak:libqxcb.so\nleak:libQt5XcbQpa.so\n";
}

// The platform falls back to offscreen only when none is chosen and there is no X display. Test
// mode keeps QStandardPaths away from the user's own locations. The QApplication must exist before
// any test creates a widget.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The software scene graph, as on a machine without OpenGL.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
