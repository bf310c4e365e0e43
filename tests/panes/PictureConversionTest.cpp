// The held picture: plane copies, mirroring, refusal of short payloads. Its conversion to RGB is
// checked in tests/colour and, against the screen, in SurfaceGlTest.
#include "TestPictures.h"
#include "YuvPicture.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using test::packedPicture;

// Every byte tells its plane and position apart: luma 10 * row + col, U 100 + ..., V 200 + ...
std::vector<uint8_t> numberedPicture(int width, int height) {
    // Each plane comes from its own generator, so every byte's value says where it came from. For
    // 6 x 4, luma runs 0..35, U 100..112 and V 200..212 over 3 x 2 chroma planes, all within
    // uint8_t.
    return packedPicture(
        width, height, [](int x, int y) { return static_cast<uint8_t>(10 * y + x); },
        [](int x, int y) { return static_cast<uint8_t>(100 + 10 * y + x); },
        [](int x, int y) { return static_cast<uint8_t>(200 + 10 * y + x); });
}

TEST(YuvPicture, CopiesThePlanesOfAPackedPicture) {
    const std::vector<uint8_t> packed = numberedPicture(6, 4);
    YuvPicture picture(6, 4);
    // The packed payload is 24 luma bytes followed by 6 U and 6 V, so exactly 36 bytes is
    // accepted. The non-mirrored copy must then match each slice unchanged.
    ASSERT_TRUE(picture.assign(packed.data(), static_cast<int>(packed.size()), false));
    EXPECT_EQ(picture.yPlaneSize(), 24);
    // V starts after luma and one quarter-size chroma plane: 24 + 6 = 30.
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
            // Chroma rows are only 3 wide, so their mirror is 2 - col, not 5 - col.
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
        // One byte short is refused, and so is a null source of the right length, whether or not
        // mirroring is asked for.
        EXPECT_FALSE(picture.assign(other.data(), static_cast<int>(other.size()) - 1, mirror));
        EXPECT_FALSE(picture.assign(nullptr, static_cast<int>(other.size()), mirror));
    }
    // first[5] is luma row 0, col 5, which holds 5. The refused payloads are all 7s, so any
    // partial copy would show here.
    EXPECT_EQ(picture.y()[5], first[5]) << "a refused payload leaves the last picture";
}

TEST(YuvPicture, UnusableSizesHoldNoPlanes) {
    // Zero and negative sizes are covered here. So is a size whose luma area, 65536 * 65536 =
    // 2^32, does not fit in a 32-bit int.
    for (auto [w, h] : {std::pair{0, 720}, {1280, 0}, {-2, 4}, {65536, 65536}}) {
        YuvPicture picture(w, h);
        EXPECT_FALSE(picture.hasPlanes()) << w << "x" << h;
        const uint8_t byte = 0;
        // Without planes even a one-byte payload is refused, so nothing is written.
        EXPECT_FALSE(picture.assign(&byte, 1, false));
    }
}

TEST(YuvPicture, StartsBlackBeforeTheFirstPicture) {
    // A 4 x 2 picture has 8 luma bytes and 2 x 1 = 2 bytes in each chroma plane. Luma starts at 0
    // and chroma at 128, so no colour is added.
    YuvPicture picture(4, 2);
    EXPECT_EQ(std::vector<uint8_t>(picture.y(), picture.y() + 8), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(std::vector<uint8_t>(picture.u(), picture.u() + 2), std::vector<uint8_t>(2, 128));
    EXPECT_EQ(std::vector<uint8_t>(picture.v(), picture.v() + 2), std::vector<uint8_t>(2, 128));
}

} // namespace
} // namespace korvex
