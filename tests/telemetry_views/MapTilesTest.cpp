// Where the map's tiles come from, watched from the tile server's side: a hidden map asks for
// none, a shown one does, and a server that cannot deliver is named in the map area.
#include "MapWidget.h"

#include <QDir>
#include <QQuickWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace korvex {
namespace {

// A tile server that is up but has nothing to give: every request gets 503.
class RefusingTileServer : public QObject {
public:
    RefusingTileServer() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections_;
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                                  "Connection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString host() const {
        return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort());
    }
    int connections() const { return connections_; }

private:
    QTcpServer server_;
    int connections_ = 0;
};

TEST(MapTiles, AHiddenMapAsksForNoTilesAndAFailingServerIsNamed) {
    RefusingTileServer server;
    QTemporaryDir offline, cache;
    MapTileSettings settings;
    settings.tileHost = server.host();
    settings.offlineDir = offline.path(); // empty: every tile goes to the server
    settings.cacheDir = cache.path();
    settings.userAgent = "KorvexViewer-test";

    QWidget area; // the window's map area, hidden as at start-up
    auto* map = new MapWidget(settings, &area);
    area.resize(400, 250);
    map->resize(400, 250);
    // The vehicle drives on while the map is hidden.
    for (int i = 0; i < 20; ++i) {
        map->setPosition(126.97 + i * 0.01, 37.56 + i * 0.01);
        QTest::qWait(50);
    }
    QTest::qWait(1000);
    EXPECT_EQ(server.connections(), 0) << "a hidden map asked for tiles";
    EXPECT_TRUE(map->tileNotice().isEmpty());

    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    // Shown, it centres on the last position and asks for its tiles.
    EXPECT_LT(map->center().distanceTo(QGeoCoordinate(37.75, 127.16)), 10.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.connections() > 0; }, 30000));
    // The loader retries a few times before it gives up on a tile; then the map says so.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !map->tileNotice().isEmpty(); }, 120000));
    EXPECT_TRUE(map->tileNotice().startsWith("Map tiles cannot be loaded from " + server.host()))
        << qPrintable(map->tileNotice());
    QTest::qWait(300); // the notice is drawn with the next frame
    map->quickWidget()->grabFramebuffer().save(QDir::tempPath() + "/korvex-map-tiles-failing.png");

    // Hiding the map forgets the notice; nothing is asked for while hidden.
    area.hide();
    EXPECT_TRUE(map->tileNotice().isEmpty());
}

} // namespace
} // namespace korvex
