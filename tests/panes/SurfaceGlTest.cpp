// What the video surface actually draws: the framebuffer read back after a picture arrives.
// The widget is exactly as large as the picture, so each pixel samples one luma texel at its
// centre; chroma is kept uniform because it is sampled between texels.
#include "KorvexGLWidget.h"
#include "TestPictures.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace korvex {
namespace {

using test::FrameFields;
using test::pictureItem;
using test::solidPicture;
using test::Yuv;

class SurfaceGl : public ::testing::Test {
protected:
    void show(int width, int height) {
        surface_ = std::make_unique<KorvexGLWidget>(0, width, height, nullptr);
        surface_->resize(width, height);
        surface_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(surface_.get()));
    }
    QImage drawn(const std::vector<uint8_t>& picture, int mirror = 0) {
        surface_->updateView(pictureItem(FrameFields{}, picture), mirror);
        return surface_->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    }

    std::unique_ptr<KorvexGLWidget> surface_;
};

struct ShaderCase {
    const char* name;
    Yuv colour;
    float contrast;
    float brightness;
};

// R = (Y + 1.13983 V')cb, G = (Y - 0.39465 U' - 0.58060 V')cb, B = (Y + 2.03211 U')cb, with
// the samples in 0..1 and U' = U - 0.5, V' = V - 0.5; written out here independently of the
// shader text.
QRgb shaderFormula(Yuv c, float contrast, float brightness) {
    const double y = c.y / 255.0;
    const double u = c.u / 255.0 - 0.5;
    const double v = c.v / 255.0 - 0.5;
    const double scale = static_cast<double>(contrast) * brightness;
    auto level = [scale](double x) {
        return static_cast<int>(std::lround(std::clamp(x * scale, 0.0, 1.0) * 255.0));
    };
    return qRgb(level(y + 1.13983 * v), level(y - 0.39465 * u - 0.58060 * v),
                level(y + 2.03211 * u));
}

void expectNear(QRgb actual, QRgb expected, int tolerance, const char* what) {
    EXPECT_NEAR(qRed(actual), qRed(expected), tolerance) << what << " red";
    EXPECT_NEAR(qGreen(actual), qGreen(expected), tolerance) << what << " green";
    EXPECT_NEAR(qBlue(actual), qBlue(expected), tolerance) << what << " blue";
}

TEST_F(SurfaceGl, GreyIsHalfWhiteAndBothFactorsScaleIt) {
    // Y = U = V = 128 samples as 128/255: (128, 128, 128) on screen. Brightness slider 64
    // (factor 0.5) halves it to 64; so does contrast 0.5; both together give 32.
    struct Case {
        float contrast, brightness;
        int level;
    };
    show(16, 8);
    const std::vector<uint8_t> grey = solidPicture(16, 8, {128, 128, 128});
    for (const Case& c : {Case{1.0f, 1.0f, 128}, Case{1.0f, 64 / 128.0f, 64}, Case{0.5f, 1.0f, 64},
                          Case{0.5f, 0.5f, 32}}) {
        surface_->contrastFactor = c.contrast;
        surface_->brightnessFactor = c.brightness;
        const QImage image = drawn(grey);
        ASSERT_EQ(image.size(), QSize(16, 8));
        for (QPoint p : {QPoint(0, 0), QPoint(15, 7), QPoint(8, 4)})
            expectNear(image.pixel(p), qRgb(c.level, c.level, c.level), 1, "grey");
    }
}

class ShaderColours : public SurfaceGl, public ::testing::WithParamInterface<ShaderCase> {};

TEST_P(ShaderColours, FollowTheConversionFormula) {
    const ShaderCase& c = GetParam();
    show(16, 8);
    surface_->contrastFactor = c.contrast;
    surface_->brightnessFactor = c.brightness;
    const QImage image = drawn(solidPicture(16, 8, c.colour));
    expectNear(image.pixel(8, 4), shaderFormula(c.colour, c.contrast, c.brightness), 2, c.name);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShaderColours,
                         ::testing::Values(ShaderCase{"warm", {200, 90, 160}, 1.0f, 1.0f},
                                           ShaderCase{"green", {60, 70, 60}, 1.0f, 1.0f},
                                           ShaderCase{"blue", {90, 200, 110}, 1.0f, 1.0f},
                                           ShaderCase{"clipped", {250, 255, 10}, 1.0f, 1.0f},
                                           ShaderCase{"darker", {200, 90, 160}, 0.75f, 0.5f},
                                           ShaderCase{"amplified", {100, 140, 120}, 1.5f, 1.25f}),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture whose columns all differ: luma 8 + 7 * column.
std::vector<uint8_t> columnRamp(int width, int height) {
    return test::packedPicture(
        width, height, [](int x, int) { return static_cast<uint8_t>(8 + 7 * x); },
        [](int, int) { return uint8_t{128}; }, [](int, int) { return uint8_t{128}; });
}

TEST_F(SurfaceGl, MirroringFlipsTheColumns) {
    show(32, 8);
    const std::vector<uint8_t> ramp = columnRamp(32, 8);
    const QImage plain = drawn(ramp, 0);
    const QImage mirrored = drawn(ramp, 1);
    ASSERT_NE(plain.pixel(0, 0), plain.pixel(31, 0));
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 32; ++col)
            ASSERT_EQ(mirrored.pixel(col, row), plain.pixel(31 - col, row)) << col << "," << row;
}

TEST_F(SurfaceGl, CaptureConversionMatchesTheScreenForNeutralChroma) {
    // Both conversions take luma full range and agree exactly while U = V = 128. With colour
    // they use different coefficients (1.402 against 1.13983 for red, for instance).
    show(16, 8);
    const std::vector<uint8_t> picture = test::packedPicture(
        16, 8, [](int x, int y) { return static_cast<uint8_t>(16 * x + 2 * y); },
        [](int, int) { return uint8_t{128}; }, [](int, int) { return uint8_t{128}; });
    const QImage screen = drawn(picture);
    const QImage capture = surface_->toArgbImage();
    ASSERT_EQ(capture.size(), QSize(16, 8));
    ASSERT_EQ(capture.format(), QImage::Format_ARGB32);
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 16; ++col)
            expectNear(screen.pixel(col, row), capture.pixel(col, row), 1, "pixel");
}

TEST_F(SurfaceGl, AnEmptyOrMisfittingItemKeepsTheShownPicture) {
    show(16, 8);
    const std::vector<uint8_t> ramp = columnRamp(16, 8);
    surface_->updateView(pictureItem(FrameFields{0, 1700000000, 250000, 0}, ramp), 0);
    const QImage before = surface_->grabFramebuffer();
    // No payload; a picture of another size; a null item. Each is deleted (ASan checks).
    surface_->updateView(pictureItem(FrameFields{0, 1700000001, 0, 0}, {}), 0);
    surface_->updateView(pictureItem(FrameFields{0, 1700000002, 0, 0}, columnRamp(8, 8)), 0);
    surface_->updateView(nullptr, 0);
    EXPECT_EQ(surface_->grabFramebuffer(), before);
    EXPECT_EQ(surface_->captureSec(), 1700000000u);
    EXPECT_EQ(surface_->captureUsec(), 250000u);
}

TEST(SurfaceWithoutSize, TakesAndDeletesItemsWithoutDrawing) {
    KorvexGLWidget surface(4, 0, 0, nullptr);
    surface.resize(32, 16);
    surface.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    surface.updateView(pictureItem(FrameFields{4}, solidPicture(16, 8, {128, 128, 128})), 0);
    EXPECT_FALSE(surface.picture().hasPlanes());
    EXPECT_TRUE(surface.toArgbImage().isNull());
    surface.grabFramebuffer();
}

} // namespace
} // namespace korvex
