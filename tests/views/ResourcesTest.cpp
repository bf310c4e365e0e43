// Every picture the program names is compiled in and loads.
#include "ViewerResources.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace korvex;

TEST(ViewerResources, EveryNamedPictureLoads) {
    initViewerResources();
    initViewerResources(); // callers may each register
    // Each name is loaded under the ":/resource/" prefix, so it must match the compiled-in
    // resource name exactly.
    const char* const names[] = {
        "pelmo_splashBg.PNG",
        "pelmo_icon.PNG",
        "pelmo_bg.PNG",
        "pelmo_title.png",
        "1x1_1.PNG",
        "1x1_2.PNG",
        "1x1_3.PNG",
        "1x1_4.PNG",
        "1x1_5.PNG",
        "1x1_6.PNG",
        "1x1_7.PNG",
        "1x1_8.PNG",
        "2x1.PNG",
        "2x2.PNG",
        "3x3.PNG",
        "open.PNG",
        "setup.PNG",
        "print.PNG",
        "avibackup.PNG",
        "smartbackup.PNG",
        "Capture.PNG",
        "prevBank.PNG",
        "prevFast.PNG",
        "prev1Frame.PNG",
        "prev.PNG",
        "pause.PNG",
        "play.PNG",
        "next1Frame.PNG",
        "nextFast.PNG",
        "nextBank.PNG",
        "speed.PNG",
        "brightness.PNG",
        "contrast.PNG",
        "plus.PNG",
        "minus.PNG",
        "latitude.PNG",
        "longitude.PNG",
        "compass.PNG",
        "zoomin.PNG",
        "zoominit.PNG",
        "zoomout.PNG",
        "volume.PNG",
        "location_picker.png",
    };
    for (const char* name : names) {
        // QImage stays null when the resource is missing or cannot be decoded.
        const QImage image(QStringLiteral(":/resource/") + name);
        EXPECT_FALSE(image.isNull()) << name;
    }
}

TEST(ViewerResources, SplashLeavesItsBottomStripForTheProgressBar) {
    initViewerResources();
    const QImage splash(":/resource/pelmo_splashBg.PNG");
    ASSERT_EQ(splash.size(), QSize(640, 360));
    // The bar (y 330..359) and the white "Loading" text are drawn over a plain dark strip.
    const QRgb strip = splash.pixel(0, 330);
    EXPECT_LT(qGray(strip), 40);
    for (int y = 330; y < 360; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(splash.pixel(x, y), strip) << x << "," << y;
}

TEST(ViewerResources, MapMarkerTipSitsOnTheImageCentre) {
    initViewerResources();
    // The map centres the marker image on the position: the pin's tip must be there.
    const QImage marker(":/resource/location_picker.png");
    ASSERT_FALSE(marker.isNull());
    // Integer division, so an odd width such as 31 gives a centre column of 15.
    const int cx = marker.width() / 2, cy = marker.height() / 2;
    EXPECT_GT(qAlpha(marker.pixel(cx, cy - 2)), 0) << "pin just above the centre";
    // The rows one pixel above and below the centre are left unchecked, so the tip may fall
    // anywhere in that three-row band.
    for (int y = cy + 2; y < marker.height(); ++y)
        EXPECT_EQ(qAlpha(marker.pixel(cx, y)), 0) << "nothing below the tip, y " << y;
}
