// What the video surface actually draws: the framebuffer read back after a picture arrives.
// The widget is exactly as large as the picture, so each pixel samples one luma texel at its
// centre; chroma is kept uniform because it is sampled between texels.
#include "KorvexGLWidget.h"
#include "PictureColour.h"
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

// Each test builds a fresh widget. The first constructor argument is the channel index that the
// mouse signals carry, and the next two are the picture size.
class SurfaceGl : public ::testing::Test {
protected:
    void show(int width, int height) {
        surface_ = std::make_unique<KorvexGLWidget>(0, width, height, nullptr);
        surface_->resize(width, height);
        surface_->show();
        // Waiting for exposure makes sure the widget has been shown before anything is drawn or
        // read back.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(surface_.get()));
    }
    QImage drawn(const std::vector<uint8_t>& picture, int mirror = 0,
                 PictureColour colour = PictureColour{}) {
        // The item is handed to updateView and not freed here. The misfit test shows the surface
        // deletes the items it is given.
        H26xFrameItem* item = pictureItem(FrameFields{}, picture);
        stampPictureColour(item->header, colour);
        surface_->updateView(item, mirror);
        // Converting to RGB32 lets pixels be compared as QRgb, whatever the framebuffer's own
        // format.
        return surface_->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    }

    std::unique_ptr<KorvexGLWidget> surface_;
};

struct ShaderCase {
    const char* name;
    Yuv colour;
    float contrast;
    float brightness;
    PictureColour description;
};

// The published studio-range and full-range equations of BT.601 and BT.709, in 8-bit levels,
// written out here independently of the viewer's own matrix; contrast and brightness multiply.
QRgb shaderFormula(Yuv c, float contrast, float brightness, PictureColour description) {
    // Any description other than Bt709 is treated as BT.601, and any range other than Full as
    // studio range. So the default PictureColour goes through the BT.601 studio branch.
    const bool bt709 = description.matrix == ColourMatrix::Bt709;
    const bool full = description.range == ColourRange::Full;
    struct Coefficients {
        double rv, gu, gv, bu;
    };
    const Coefficients k = full ? (bt709 ? Coefficients{1.5748, 0.187324, 0.468124, 1.8556}
                                         : Coefficients{1.402, 0.344136, 0.714136, 1.772})
                                : (bt709 ? Coefficients{1.792741, 0.213249, 0.532909, 2.112402}
                                         : Coefficients{1.596027, 0.391762, 0.812968, 2.017232});
    // In studio range, 16 is removed and the rest stretched by 255 / 219. Full range uses Y as it
    // is.
    const double y = full ? c.y : 1.164384 * (c.y - 16);
    const double u = c.u - 128.0;
    const double v = c.v - 128.0;
    const double scale = static_cast<double>(contrast) * brightness;
    // Scaling happens before the clamp and rounding. Take warm {200, 90, 160} at BT.601 studio
    // range: y = 214.25, u = -38, v = 32. That gives R = 265.3 clamped to 255, G = 203.1 rounded
    // to 203, and B = 137.6 rounded to 138.
    auto level = [scale](double x) {
        return static_cast<int>(std::lround(std::clamp(x * scale, 0.0, 255.0)));
    };
    return qRgb(level(y + k.rv * v), level(y - k.gu * u - k.gv * v), level(y + k.bu * u));
}

void expectNear(QRgb actual, QRgb expected, int tolerance, const char* what) {
    // Channels are compared one at a time, so a failure names the case and the channel that
    // drifted.
    EXPECT_NEAR(qRed(actual), qRed(expected), tolerance) << what << " red";
    EXPECT_NEAR(qGreen(actual), qGreen(expected), tolerance) << what << " green";
    EXPECT_NEAR(qBlue(actual), qBlue(expected), tolerance) << what << " blue";
}

TEST_F(SurfaceGl, GreyAndBothFactorsScaleIt) {
    // Y = U = V = 128 in studio range is (128 - 16) * 255 / 219 = 130.4: (130, 130, 130) on
    // screen. Brightness slider 64 (factor 0.5) halves it to 65; so does contrast 0.5; both
    // together give 33.
    struct Case {
        float contrast, brightness;
        int level;
    };
    show(16, 8);
    const std::vector<uint8_t> grey = solidPicture(16, 8, {128, 128, 128});
    for (const Case& c : {Case{1.0f, 1.0f, 130}, Case{1.0f, 64 / 128.0f, 65}, Case{0.5f, 1.0f, 65},
                          Case{0.5f, 0.5f, 33}}) {
        // The factors are plain fields that stay set between draws, so each case sets both before
        // drawing.
        surface_->contrastFactor = c.contrast;
        surface_->brightnessFactor = c.brightness;
        const QImage image = drawn(grey);
        ASSERT_EQ(image.size(), QSize(16, 8));
        // Two corners and the centre are checked, to catch a picture drawn offset or not filling
        // the widget.
        for (QPoint p : {QPoint(0, 0), QPoint(15, 7), QPoint(8, 4)})
            expectNear(image.pixel(p), qRgb(c.level, c.level, c.level), 1, "grey");
    }
}

// This suite reuses the SurfaceGl fixture and takes one ShaderCase per instantiation.
class ShaderColours : public SurfaceGl, public ::testing::WithParamInterface<ShaderCase> {};

TEST_P(ShaderColours, FollowTheStreamsColourDescription) {
    const ShaderCase& c = GetParam();
    show(16, 8);
    surface_->contrastFactor = c.contrast;
    surface_->brightnessFactor = c.brightness;
    // The colour is solid, so the centre pixel stands for the whole frame.
    const QImage image = drawn(solidPicture(16, 8, c.colour), 0, c.description);
    // The tolerance of 2 leaves room for rounding differences between the GPU's floats and the
    // doubles in shaderFormula.
    expectNear(image.pixel(8, 4), shaderFormula(c.colour, c.contrast, c.brightness, c.description),
               2, c.name);
    // The still of the same picture is what the screen shows at factors 1.0.
    if (c.contrast == 1.0f && c.brightness == 1.0f)
        expectNear(surface_->toArgbImage().pixel(8, 4), image.pixel(8, 4), 2, c.name);
}

// An empty description, which shaderFormula resolves to BT.601 studio range.
constexpr PictureColour kUnsaid{};
constexpr PictureColour kBt709{ColourMatrix::Bt709, ColourRange::Limited};
constexpr PictureColour kFull601{ColourMatrix::Bt601, ColourRange::Full};
constexpr PictureColour kFull709{ColourMatrix::Bt709, ColourRange::Full};

INSTANTIATE_TEST_SUITE_P(
    Cases, ShaderColours,
    ::testing::Values(ShaderCase{"warm", {200, 90, 160}, 1.0f, 1.0f, kUnsaid},
                      ShaderCase{"green", {60, 70, 60}, 1.0f, 1.0f, kUnsaid},
                      ShaderCase{"blue", {90, 200, 110}, 1.0f, 1.0f, kUnsaid},
                      ShaderCase{"clipped", {250, 255, 10}, 1.0f, 1.0f, kUnsaid},
                      ShaderCase{"darker", {200, 90, 160}, 0.75f, 0.5f, kUnsaid},
                      ShaderCase{"amplified", {100, 140, 120}, 1.5f, 1.25f, kUnsaid},
                      ShaderCase{"warm709", {200, 90, 160}, 1.0f, 1.0f, kBt709},
                      ShaderCase{"blue709", {90, 200, 110}, 1.0f, 1.0f, kBt709},
                      ShaderCase{"warmFull", {200, 90, 160}, 1.0f, 1.0f, kFull601},
                      ShaderCase{"greenFull709", {60, 70, 60}, 1.0f, 1.0f, kFull709}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture whose columns all differ: luma 8 + 7 * column.
std::vector<uint8_t> columnRamp(int width, int height) {
    // At 32 columns luma reaches 8 + 7 * 31 = 225, still inside a byte. Chroma stays neutral, so
    // columns differ only in luma.
    return test::packedPicture(
        width, height, [](int x, int) { return static_cast<uint8_t>(8 + 7 * x); },
        [](int, int) { return uint8_t{128}; }, [](int, int) { return uint8_t{128}; });
}

TEST_F(SurfaceGl, MirroringFlipsTheColumns) {
    show(32, 8);
    const std::vector<uint8_t> ramp = columnRamp(32, 8);
    const QImage plain = drawn(ramp, 0);
    const QImage mirrored = drawn(ramp, 1);
    // Without distinct end columns, a mirrored image would equal the plain one even if mirroring
    // did nothing.
    ASSERT_NE(plain.pixel(0, 0), plain.pixel(31, 0));
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 32; ++col)
            ASSERT_EQ(mirrored.pixel(col, row), plain.pixel(31 - col, row)) << col << "," << row;
}

TEST_F(SurfaceGl, CaptureLooksLikeTheScreen) {
    // A luma ramp under uniform colour: every pixel of the still matches the screen's.
    show(16, 8);
    for (PictureColour description : {kUnsaid, kBt709, kFull601}) {
        // Luma 16 * x + 2 * y peaks at 16 * 15 + 14 = 254. Chroma is uniform but not neutral, so
        // the matrix choice changes every pixel.
        const std::vector<uint8_t> picture = test::packedPicture(
            16, 8, [](int x, int y) { return static_cast<uint8_t>(16 * x + 2 * y); },
            [](int, int) { return uint8_t{100}; }, [](int, int) { return uint8_t{170}; });
        const QImage screen = drawn(picture, 0, description);
        const QImage capture = surface_->toArgbImage();
        ASSERT_EQ(capture.size(), QSize(16, 8));
        // The still is checked for its size and ARGB32 format before any pixel is compared.
        ASSERT_EQ(capture.format(), QImage::Format_ARGB32);
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 16; ++col)
                expectNear(screen.pixel(col, row), capture.pixel(col, row), 2, "pixel");
    }
}

TEST_F(SurfaceGl, AnEmptyOrMisfittingItemKeepsTheShownPicture) {
    show(16, 8);
    const std::vector<uint8_t> ramp = columnRamp(16, 8);
    // The second and third fields come back as captureSec and captureUsec below. They mark which
    // item the surface is showing.
    surface_->updateView(pictureItem(FrameFields{0, 1700000000, 250000, 0}, ramp), 0);
    const QImage before = surface_->grabFramebuffer();
    // No payload; a picture of another size; a null item. Each is deleted (ASan checks).
    surface_->updateView(pictureItem(FrameFields{0, 1700000001, 0, 0}, {}), 0);
    H26xFrameItem* misfit = pictureItem(FrameFields{0, 1700000002, 0, 0}, columnRamp(8, 8));
    // The misfit gets a different description and capture time. Taking it by mistake would show in
    // the checks at the end.
    stampPictureColour(misfit->header, kFull709);
    surface_->updateView(misfit, 0);
    surface_->updateView(nullptr, 0);
    // All three rejected updates must leave the image, the description and the capture time of the
    // first picture.
    EXPECT_EQ(surface_->grabFramebuffer(), before);
    EXPECT_EQ(surface_->pictureColour(), kUnsaid) << "the shown picture's description stays";
    EXPECT_EQ(surface_->captureSec(), 1700000000u);
    EXPECT_EQ(surface_->captureUsec(), 250000u);
}

TEST(SurfaceWithoutSize, TakesAndDeletesItemsWithoutDrawing) {
    // A 0 x 0 picture size gives a surface with no planes, although the widget itself is 32 x 16.
    KorvexGLWidget surface(4, 0, 0, nullptr);
    surface.resize(32, 16);
    surface.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    surface.updateView(pictureItem(FrameFields{4}, solidPicture(16, 8, {128, 128, 128})), 0);
    EXPECT_FALSE(surface.picture().hasPlanes());
    EXPECT_FALSE(surface.hasShownPicture());
    EXPECT_TRUE(surface.toArgbImage().isNull());
    // The grab's result is not checked. The call only exercises painting a surface that has no
    // picture.
    surface.grabFramebuffer();
}

} // namespace
} // namespace korvex
