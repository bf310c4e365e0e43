// The viewer's one YUV-to-RGB conversion, checked against libswscale (what FFmpeg makes of the
// same samples) for every colour description the decoder can stamp, and the stamp itself.
#include "FrameColour.h"
#include "PictureColour.h"
#include "YuvColour.h"
#include "YuvToArgb.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex {
namespace {

// Every matrix and range pair is stamped into a fresh header and read back. reserved32 is preset
// to all ones to check that the stamp leaves it alone. A header with 0xFF in reserved36, and an
// all-default header, must both read as the default PictureColour.
TEST(PictureColourStamp, SurvivesTheHeaderAndUnknownValuesReadAsUnspecified) {
    for (ColourMatrix m : {ColourMatrix::Unspecified, ColourMatrix::Bt601, ColourMatrix::Bt709})
        for (ColourRange r : {ColourRange::Unspecified, ColourRange::Limited, ColourRange::Full}) {
            RecordHeader h{};
            h.reserved32 = 0xFFFFFFFFu; // the picture size stamp beside it is left alone
            stampPictureColour(h, PictureColour{m, r});
            EXPECT_EQ(pictureColourOf(h), (PictureColour{m, r}));
            EXPECT_EQ(h.reserved32, 0xFFFFFFFFu);
        }
    RecordHeader odd{};
    odd.reserved36 = 0xFF; // whatever a card had there before decoding
    EXPECT_EQ(pictureColourOf(odd), PictureColour{});
    EXPECT_EQ(pictureColourOf(RecordHeader{}), PictureColour{});
}

// One row of what the decoder reports for a frame (colour space, range, pixel format) and the
// PictureColour expected from it.
struct FrameCase {
    AVColorSpace space;
    AVColorRange range;
    AVPixelFormat format;
    PictureColour expected;
};

// SMPTE170M and BT470BG both map to Bt601, and the JPEG range maps to Full. A YUVJ420P pixel
// format gives Full even when the range is unspecified. BT.2020 leaves the matrix Unspecified but
// keeps the limited range.
TEST(FrameColour, FollowsWhatTheDecoderReportsFromTheStream) {
    const FrameCase cases[] = {
        // The recorder's H.265 parameter sets: BT.709, limited range.
        {AVCOL_SPC_BT709,
         AVCOL_RANGE_MPEG,
         AV_PIX_FMT_YUV420P,
         {ColourMatrix::Bt709, ColourRange::Limited}},
        // Bank-media H.264 says nothing.
        {AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, AV_PIX_FMT_YUV420P, {}},
        {AVCOL_SPC_SMPTE170M,
         AVCOL_RANGE_MPEG,
         AV_PIX_FMT_YUV420P,
         {ColourMatrix::Bt601, ColourRange::Limited}},
        {AVCOL_SPC_BT470BG,
         AVCOL_RANGE_JPEG,
         AV_PIX_FMT_YUV420P,
         {ColourMatrix::Bt601, ColourRange::Full}},
        {AVCOL_SPC_UNSPECIFIED,
         AVCOL_RANGE_UNSPECIFIED,
         AV_PIX_FMT_YUVJ420P,
         {ColourMatrix::Unspecified, ColourRange::Full}},
        {AVCOL_SPC_BT2020_NCL,
         AVCOL_RANGE_MPEG,
         AV_PIX_FMT_YUV420P,
         {ColourMatrix::Unspecified, ColourRange::Limited}},
    };
    // Streaming the three reported values identifies the failing row.
    for (const FrameCase& c : cases)
        EXPECT_EQ(player::pictureColourOfFrame(c.space, c.range, c.format), c.expected)
            << c.space << " " << c.range << " " << c.format;
}

// What swscale makes of one solid 16 x 16 picture of (y, u, v) under `colour`.
uint32_t swscaleArgb(int y, int u, int v, PictureColour colour) {
    // The picture is one solid colour, so every output pixel should match. Point sampling,
    // accurate rounding and full horizontal chroma interpolation keep swscale's result per pixel.
    constexpr int kSize = 16;
    std::vector<uint8_t> luma(kSize * kSize, uint8_t(y));
    std::vector<uint8_t> cb(kSize * kSize / 4, uint8_t(u));
    std::vector<uint8_t> cr(kSize * kSize / 4, uint8_t(v));
    std::vector<uint8_t> rgb(kSize * kSize * 3);
    SwsContext* sws = sws_getContext(
        kSize, kSize, AV_PIX_FMT_YUV420P, kSize, kSize, AV_PIX_FMT_RGB24,
        SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    // A null context is reported as a failure; returning 0 then makes the comparison fail instead
    // of crashing.
    EXPECT_NE(sws, nullptr);
    if (sws == nullptr)
        return 0;
    // resolvedColour fills in unspecified fields. Only a resolved Bt709 picks the 709 table;
    // anything else uses 601.
    const PictureColour resolved = resolvedColour(colour);
    const int* table =
        sws_getCoefficients(resolved.matrix == ColourMatrix::Bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
    const int srcFull = resolved.range == ColourRange::Full ? 1 : 0;
    // The output is full range (1), with brightness 0 and contrast and saturation at 1 << 16,
    // which is 1.0 in swscale's 16.16 fixed point.
    sws_setColorspaceDetails(sws, table, srcFull, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                             1 << 16, 1 << 16);
    const uint8_t* src[3] = {luma.data(), cb.data(), cr.data()};
    // For 4:2:0 the chroma planes are half as wide: 8 bytes per row.
    const int srcStride[3] = {kSize, kSize / 2, kSize / 2};
    uint8_t* dst[1] = {rgb.data()};
    const int dstStride[1] = {kSize * 3};
    sws_scale(sws, src, srcStride, 0, kSize, dst, dstStride);
    sws_freeContext(sws);
    // Byte offset of pixel (8, 8): (8 * 16 + 8) * 3 = 408.
    const size_t centre = (kSize / 2 * kSize + kSize / 2) * 3;
    // Packed as 0xAARRGGBB with opaque alpha, the layout the comparison expects from
    // yuvToArgbPixel.
    return 0xFF000000u | uint32_t(rgb[centre]) << 16 | uint32_t(rgb[centre + 1]) << 8 |
           rgb[centre + 2];
}

// Red, green and blue are compared one byte at a time; alpha is not compared.
void expectClose(uint32_t actual, uint32_t expected, int tolerance, const std::string& what) {
    for (int shift : {16, 8, 0})
        EXPECT_NEAR(int((actual >> shift) & 0xFF), int((expected >> shift) & 0xFF), tolerance)
            << what << std::hex << " got " << actual << " expected " << expected;
}

// Every description, including the default {}, is checked against swscale for each sample, within
// 1 per channel.
TEST(YuvToArgb, AgreesWithSwscaleForEveryColourDescription) {
    const PictureColour descriptions[] = {
        {},
        {ColourMatrix::Bt601, ColourRange::Limited},
        {ColourMatrix::Bt709, ColourRange::Limited},
        {ColourMatrix::Bt601, ColourRange::Full},
        {ColourMatrix::Bt709, ColourRange::Full},
    };
    struct Sample {
        int y, u, v;
    };
    // Greys, the corners of the legal range, saturated primaries and values beyond it (swscale
    // overflows on the very brightest out-of-range samples, so those are checked on their own).
    const Sample samples[] = {{16, 128, 128}, {235, 128, 128}, {128, 128, 128}, {81, 90, 240},
                              {145, 54, 34},  {41, 240, 110},  {120, 90, 200},  {0, 0, 0},
                              {250, 200, 60}, {200, 20, 230},  {60, 200, 60}};
    // The failure message names the matrix and range by their numeric values and gives the sample.
    for (const PictureColour& colour : descriptions)
        for (const Sample& s : samples)
            expectClose(yuvToArgbPixel(s.y, s.u, s.v, colour), swscaleArgb(s.y, s.u, s.v, colour),
                        1,
                        "matrix " + std::to_string(int(colour.matrix)) + " range " +
                            std::to_string(int(colour.range)) + " yuv " + std::to_string(s.y) +
                            "," + std::to_string(s.u) + "," + std::to_string(s.v) + ":");
}

// Under limited range, 16 maps to black and 235 to white. Luma 0 clamps to black. For 255, 255,
// 255, the mask 0xFF00FF checks that red and blue saturate at 0xFF. Under full range, 16 stays as
// grey 0x10.
TEST(YuvToArgb, LimitedRangeSpansBlackToWhiteBetween16And235) {
    const PictureColour limited{ColourMatrix::Bt601, ColourRange::Limited};
    EXPECT_EQ(yuvToArgbPixel(16, 128, 128, limited), 0xFF000000u);
    EXPECT_EQ(yuvToArgbPixel(235, 128, 128, limited), 0xFFFFFFFFu);
    EXPECT_EQ(yuvToArgbPixel(0, 128, 128, limited), 0xFF000000u) << "below black clamps";
    EXPECT_EQ(yuvToArgbPixel(255, 255, 255, limited) & 0xFF00FFu, 0xFF00FFu) << "above white too";
    const PictureColour full{ColourMatrix::Bt601, ColourRange::Full};
    EXPECT_EQ(yuvToArgbPixel(16, 128, 128, full), 0xFF101010u);
}

// A packed picture: luma(x, y) for each pixel, u(cx, cy) and v(cx, cy) for each 2 x 2 block.
struct Planes {
    std::vector<uint8_t> y, u, v;
    // The chroma size is half the picture size, rounded down. Odd sizes therefore build their
    // YuvPlanes directly.
    YuvPlanes view(int width, int height) const {
        return YuvPlanes{y.data(), u.data(), v.data(), width, height, width / 2, height / 2};
    }
};

// A 4 x 2 picture has two chroma blocks. A v of 200 in block 1 turns both rows into grey, grey,
// red, red.
TEST(YuvToArgb, EachTwoByTwoBlockSharesItsChromaSample) {
    // Block 0 neutral, block 1 strongly red; luma 100 everywhere.
    Planes p{std::vector<uint8_t>(8, 100), {128, 128}, {128, 200}};
    const PictureColour colour{};
    const std::vector<uint32_t> argb = yuv420ToArgb(p.view(4, 2), colour);
    ASSERT_EQ(argb.size(), 8u);
    const uint32_t grey = yuvToArgbPixel(100, 128, 128, colour);
    const uint32_t red = yuvToArgbPixel(100, 128, 200, colour);
    // Guards against a conversion in which the two chroma values would give the same colour, which
    // would make the row check meaningless.
    ASSERT_NE(grey, red);
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ((std::vector<uint32_t>(argb.begin() + row * 4, argb.begin() + row * 4 + 4)),
                  (std::vector<uint32_t>{grey, grey, red, red}))
            << "row " << row;
}

// A 5 x 3 picture has chroma of 2 x 1. Column 4 uses chroma column 1, and row 2 uses chroma row 0,
// so only columns 0 and 1 are neutral.
TEST(YuvToArgb, OddSizesBorrowTheNeighbouringChroma) {
    // 5 x 3: two chroma columns, one chroma row.
    Planes p{std::vector<uint8_t>(15, 100), {128, 128}, {128, 200}};
    const YuvPlanes view{p.y.data(), p.u.data(), p.v.data(), 5, 3, 2, 1};
    const PictureColour colour{ColourMatrix::Bt709, ColourRange::Limited};
    const std::vector<uint32_t> argb = yuv420ToArgb(view, colour);
    ASSERT_EQ(argb.size(), 15u);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 5; ++col)
            EXPECT_EQ(argb[size_t(row * 5 + col)],
                      yuvToArgbPixel(100, 128, col < 2 ? 128 : 200, colour))
                << row << "," << col;
}

// Null chroma planes with a chroma height of 0 convert as neutral grey (128, 128). An all-default
// YuvPlanes gives an empty result.
TEST(YuvToArgb, PicturesWithoutChromaAreGreyAndWithoutLumaEmpty) {
    const std::vector<uint8_t> luma = {50, 180};
    const YuvPlanes line{luma.data(), nullptr, nullptr, 2, 1, 1, 0};
    const std::vector<uint32_t> argb = yuv420ToArgb(line, {});
    ASSERT_EQ(argb.size(), 2u);
    EXPECT_EQ(argb[1], yuvToArgbPixel(180, 128, 128, {}));
    EXPECT_TRUE(yuv420ToArgb(YuvPlanes{}, {}).empty());
}

} // namespace
} // namespace korvex
