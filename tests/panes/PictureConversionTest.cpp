// The held picture (plane copies, mirroring, refusal of short payloads) and the CPU conversion
// to ARGB used by still capture.
#include "TestPictures.h"
#include "YuvPicture.h"
#include "YuvToArgb.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using test::packedPicture;

// Every byte tells its plane and position apart: luma 10 * row + col, U 100 + ..., V 200 + ...
std::vector<uint8_t> numberedPicture(int width, int height) {
    return packedPicture(
        width, height, [](int x, int y) { return static_cast<uint8_t>(10 * y + x); },
        [](int x, int y) { return static_cast<uint8_t>(100 + 10 * y + x); },
        [](int x, int y) { return static_cast<uint8_t>(200 + 10 * y + x); });
}

TEST(YuvPicture, CopiesThePlanesOfAPackedPicture) {
    const std::vector<uint8_t> packed = numberedPicture(6, 4);
    YuvPicture picture(6, 4);
    ASSERT_TRUE(picture.assign(packed.data(), static_cast<int>(packed.size()), false));
    EXPECT_EQ(picture.yPlaneSize(), 24);
    EXPECT_EQ(picture.vPlaneOffset(), 30);
    EXPECT_EQ(std::vector<uint8_t>(picture.y(), picture.y() + 24),
              std::vector<uint8_t>(packed.begin(), packed.begin() + 24));
    EXPECT_EQ(std::vector<uint8_t>(picture.u(), picture.u() + 6),
              std::vector<uint8_t>(packed.begin() + 24, packed.begin() + 30));
    EXPECT_EQ(std::vector<uint8_t>(picture.v(), picture.v() + 6),
              std::vector<uint8_t>(packed.begin() + 30, packed.end()));
}

TEST(YuvPicture, MirroringReversesEveryRowOfEveryPlane) {
    const std::vector<uint8_t> packed = numberedPicture(6, 4);
    YuvPicture picture(6, 4);
    ASSERT_TRUE(picture.assign(packed.data(), static_cast<int>(packed.size()), true));
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 6; ++col)
            EXPECT_EQ(picture.y()[row * 6 + col], 10 * row + (5 - col)) << row << "," << col;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) {
            EXPECT_EQ(picture.u()[row * 3 + col], 100 + 10 * row + (2 - col));
            EXPECT_EQ(picture.v()[row * 3 + col], 200 + 10 * row + (2 - col));
        }
}

TEST(YuvPicture, RefusesPayloadsThatAreNotAWholePicture) {
    const std::vector<uint8_t> first = numberedPicture(6, 4);
    YuvPicture picture(6, 4);
    ASSERT_TRUE(picture.assign(first.data(), static_cast<int>(first.size()), false));
    const std::vector<uint8_t> other(first.size(), 7);
    for (bool mirror : {false, true}) {
        EXPECT_FALSE(picture.assign(other.data(), static_cast<int>(other.size()) - 1, mirror));
        EXPECT_FALSE(picture.assign(nullptr, static_cast<int>(other.size()), mirror));
    }
    EXPECT_EQ(picture.y()[5], first[5]) << "a refused payload leaves the last picture";
}

TEST(YuvPicture, UnusableSizesHoldNoPlanes) {
    for (auto [w, h] : {std::pair{0, 720}, {1280, 0}, {-2, 4}, {65536, 65536}}) {
        YuvPicture picture(w, h);
        EXPECT_FALSE(picture.hasPlanes()) << w << "x" << h;
        const uint8_t byte = 0;
        EXPECT_FALSE(picture.assign(&byte, 1, false));
    }
}

TEST(YuvPicture, StartsBlackBeforeTheFirstPicture) {
    YuvPicture picture(4, 2);
    EXPECT_EQ(yuv420ToArgb(picture), std::vector<uint32_t>(8, 0xFF000000u));
}

struct ArgbCase {
    int y, u, v;
    uint32_t argb;
};

// Hand-worked: R = Y + trunc(1.402 V'), G = Y - trunc(0.344 U' + 0.714 V'),
// B = Y + trunc(1.772 U'), clamped.
class ArgbPixel : public ::testing::TestWithParam<ArgbCase> {};

TEST_P(ArgbPixel, FollowsTheCaptureFormula) {
    const ArgbCase& c = GetParam();
    EXPECT_EQ(yuvToArgbPixel(c.y, c.u, c.v), c.argb)
        << std::hex << yuvToArgbPixel(c.y, c.u, c.v) << " for " << std::dec << c.y << "," << c.u
        << "," << c.v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArgbPixel,
    ::testing::Values(ArgbCase{128, 128, 128, 0xFF808080u}, ArgbCase{100, 128, 200, 0xFFC83164u},
                      ArgbCase{100, 20, 128, 0xFF648900u}, ArgbCase{250, 255, 255, 0xFFFF74FFu},
                      ArgbCase{0, 0, 0, 0xFF008700u}, ArgbCase{255, 128, 128, 0xFFFFFFFFu}));

TEST(ArgbImage, EachTwoByTwoBlockSharesItsChromaSample) {
    // Block 0 neutral, block 1 strongly red; luma 100 everywhere.
    const std::vector<uint8_t> packed = packedPicture(
        4, 2, [](int, int) { return uint8_t{100}; }, [](int, int) { return uint8_t{128}; },
        [](int x, int) { return x == 0 ? uint8_t{128} : uint8_t{200}; });
    YuvPicture picture(4, 2);
    ASSERT_TRUE(picture.assign(packed.data(), static_cast<int>(packed.size()), false));
    const std::vector<uint32_t> argb = yuv420ToArgb(picture);
    ASSERT_EQ(argb.size(), 8u);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(argb[row * 4 + 0], 0xFF646464u);
        EXPECT_EQ(argb[row * 4 + 1], 0xFF646464u);
        EXPECT_EQ(argb[row * 4 + 2], 0xFFC83164u);
        EXPECT_EQ(argb[row * 4 + 3], 0xFFC83164u);
    }
}

TEST(ArgbImage, OddSizesBorrowTheNeighbouringChroma) {
    YuvPicture picture(5, 3); // two chroma columns, one chroma row
    std::vector<uint8_t> packed(static_cast<size_t>(picture.packedSize()), 128);
    std::fill(packed.begin(), packed.begin() + 15, uint8_t{100});
    packed[static_cast<size_t>(picture.vPlaneOffset()) + 1] = 200;
    ASSERT_TRUE(picture.assign(packed.data(), static_cast<int>(packed.size()), false));
    const std::vector<uint32_t> argb = yuv420ToArgb(picture);
    ASSERT_EQ(argb.size(), 15u);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 5; ++col)
            EXPECT_EQ(argb[row * 5 + col], col < 2 ? 0xFF646464u : 0xFFC83164u)
                << row << "," << col;
}

} // namespace
} // namespace korvex
