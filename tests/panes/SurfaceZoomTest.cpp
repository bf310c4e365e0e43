// Zooming a surface inside its pane, panning the enlarged picture, and the surface's mouse
// signals.
#include "KorvexGLWidget.h"
#include "Pane.h"
#include "ZoomGeometry.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace korvex {
namespace {

class SurfaceZoom : public ::testing::Test {
protected:
    // Channel 3 with a 64 x 32 picture, in a 200 x 100 pane.
    SurfaceZoom() : pane_(3, 64, 32, nullptr) {
        pane_.resize(200, 100);
        pane_.show(); // a hidden widget gets its resize event only when shown
    }

    KorvexGLWidget& surface() { return *pane_.surface(); }
    // Only the global positions differ between press and move, so the pan distance follows them.
    // No release is sent, so the press is still held during the move.
    void drag(QPoint from, QPoint to) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), from, Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&surface(), &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), to, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&surface(), &move);
    }

    Pane pane_;
};

TEST_F(SurfaceZoom, FillsItsPaneAtFactorOne) {
    EXPECT_EQ(surface().geometry(), QRect(0, 0, 200, 100));
    pane_.resize(300, 120);
    EXPECT_EQ(surface().geometry(), QRect(0, 0, 300, 120));
}

TEST_F(SurfaceZoom, TenStepsInTenStepsOutAndNoEleventh) {
    for (int step = 0; step < 10; ++step)
        surface().zoomIn();
    // Ten single-precision steps of 0.1 end just above 2.0.
    EXPECT_GE(surface().zoomFactor(), 2.0f);
    EXPECT_LT(surface().zoomFactor(), 2.01f);
    // Every step grows the surface by 20 x 10 around its centre.
    EXPECT_EQ(surface().geometry(), QRect(-100, -50, 400, 200));
    const float top = surface().zoomFactor();
    surface().zoomIn();
    // At the upper limit, zoomIn changes neither the factor nor the geometry.
    EXPECT_EQ(surface().zoomFactor(), top);
    EXPECT_EQ(surface().geometry(), QRect(-100, -50, 400, 200));

    for (int step = 0; step < 10; ++step)
        surface().zoomOut();
    // After ten steps out the factor compares equal to 1.0, and a further zoomOut stays there.
    EXPECT_EQ(surface().zoomFactor(), 1.0f);
    EXPECT_EQ(surface().geometry(), QRect(0, 0, 200, 100));
    surface().zoomOut();
    EXPECT_EQ(surface().zoomFactor(), 1.0f);
}

TEST_F(SurfaceZoom, SetZoomResizesAroundTheCurrentPosition) {
    surface().setZoom(1.5f);
    // 1.5 gives 300 x 150. Half the growth on each side puts the top-left at (-50, -25).
    EXPECT_EQ(surface().geometry(), QRect(-50, -25, 300, 150));
    surface().setZoom(1.0f);
    EXPECT_EQ(surface().geometry(), QRect(0, 0, 200, 100));
}

TEST_F(SurfaceZoom, DraggingPansButNeverUncoversThePane) {
    surface().setZoom(2.0f);
    ASSERT_EQ(surface().geometry(), QRect(-100, -50, 400, 200));
    drag(QPoint(500, 500), QPoint(530, 580)); // right 30, down 80: the top edge stops at 0
    EXPECT_EQ(surface().pos(), QPoint(-70, 0));
    // centreOffset is the centred position minus the actual one: (-100 - -70, -50 - 0) = (-30,
    // -50).
    EXPECT_EQ(surface().centreOffset(), QPoint(-30, -50));
    drag(QPoint(500, 500), QPoint(0, 400)); // far left and up: the right and bottom stop
    // Moving by (-500, -100) is limited to 200 - 400 = -200 across and 100 - 200 = -100 down.
    EXPECT_EQ(surface().pos(), QPoint(-200, -100));
    EXPECT_EQ(surface().centreOffset(), QPoint(100, 50));
    // Zooming out from a panned position keeps the pane covered.
    surface().setZoom(1.5f);
    // Shrinking to 300 x 150 from (-200, -100) would give (-150, -75). That is held at 200 - 300 =
    // -100 and 100 - 150 = -50, so the pane stays covered.
    EXPECT_EQ(surface().geometry(), QRect(-100, -50, 300, 150));
}

TEST_F(SurfaceZoom, DraggingDoesNothingAtFactorOne) {
    drag(QPoint(500, 500), QPoint(530, 580));
    EXPECT_EQ(surface().pos(), QPoint(0, 0));
}

TEST(ZoomGeometry, EdgesStayWithinThePane) {
    struct Case {
        int oldEdge, oldSize, newSize, pane, expected;
    };
    // The edge moves by half the size change. So -90 - 50 = -140, while -200 + 50 = -150 would
    // uncover the pane and is held at 200 - 300 = -100.
    for (const Case& c : {Case{0, 200, 220, 200, -10}, Case{-10, 220, 200, 200, 0},
                          Case{-90, 300, 400, 200, -140}, Case{-100, 300, 400, 200, -150},
                          Case{-200, 400, 300, 200, -100}, Case{0, 300, 400, 200, -50}})
        EXPECT_EQ(zoom::resizedEdge(c.oldEdge, c.oldSize, c.newSize, c.pane), c.expected)
            << c.oldEdge << " " << c.oldSize << "->" << c.newSize;
}

TEST(SurfaceMouse, PressAndDoubleClickCarryTheChannelIndex) {
    // The widget is never shown, since events are delivered straight to it with sendEvent.
    KorvexGLWidget surface(5, 64, 32, nullptr);
    surface.resize(64, 32);
    QSignalSpy clicked(&surface, &KorvexGLWidget::clicked);
    QSignalSpy doubleClicked(&surface, &KorvexGLWidget::doubleClicked);

    QMouseEvent right(QEvent::MouseButtonPress, QPointF(3, 4), QPointF(103, 204), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&surface, &right);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 5);
    // Argument 2 is the global position (103, 204), not the local (3, 4).
    EXPECT_EQ(clicked.at(0).at(2).toPoint(), QPoint(103, 204));

    // A middle-button press reports the last left or right press position.
    QMouseEvent middle(QEvent::MouseButtonPress, QPointF(9, 9), QPointF(900, 900), Qt::MiddleButton,
                       Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(&surface, &middle);
    ASSERT_EQ(clicked.count(), 2);
    EXPECT_EQ(clicked.at(1).at(2).toPoint(), QPoint(103, 204));

    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(3, 4), QPointF(103, 204), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&surface, &twice);
    ASSERT_EQ(doubleClicked.count(), 1);
    // A double-click also carries channel 5 as its first argument.
    EXPECT_EQ(doubleClicked.at(0).at(0).toInt(), 5);
}

} // namespace
} // namespace korvex
