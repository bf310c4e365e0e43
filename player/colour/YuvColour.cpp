/*
 * Builds the YUV-to-RGB matrix and offsets from a picture's colour description. An unspecified
 * matrix is first read as BT.601 and an unspecified range as limited. The matrix is derived from
 * the red and blue luma weights of the chosen standard, then scaled by the range's factors. Both
 * the shader and the CPU conversion take their numbers from yuvToRgb.
 */
#include "YuvColour.h"

namespace korvex {

namespace {

// Luma weights of red and blue (green takes the rest).
struct LumaWeights {
    double red;
    double blue;
};

constexpr LumaWeights kBt601{0.299, 0.114};
constexpr LumaWeights kBt709{0.2126, 0.0722};

} // namespace

PictureColour resolvedColour(PictureColour colour) {
    if (colour.matrix == ColourMatrix::Unspecified)
        colour.matrix = ColourMatrix::Bt601;
    if (colour.range == ColourRange::Unspecified)
        colour.range = ColourRange::Limited;
    return colour;
}

YuvToRgb yuvToRgb(PictureColour colour) {
    colour = resolvedColour(colour);
    // Any matrix other than BT.709 uses the BT.601 weights.
    const LumaWeights w = colour.matrix == ColourMatrix::Bt709 ? kBt709 : kBt601;
    const double green = 1.0 - w.red - w.blue;
    const bool limited = colour.range == ColourRange::Limited;
    // Limited range spreads luma over 219 and chroma over 224 of the 255 steps.
    const double lumaScale = limited ? 255.0 / 219.0 : 1.0;
    const double chromaScale = limited ? 255.0 / 224.0 : 1.0;
    // Worked example, BT.601 full range: rv = 2 * (1 - 0.299) = 1.402, bu = 2 * (1 - 0.114) =
    // 1.772, green = 0.587, gu = 2 * 0.114 * 0.886 / 0.587 ≈ 0.344, gv = 2 * 0.299 * 0.701 / 0.587
    // ≈ 0.714. Limited range then multiplies rv by 255/224, giving about 1.596.
    const double rv = 2.0 * (1.0 - w.red);
    const double gu = 2.0 * w.blue * (1.0 - w.blue) / green;
    const double gv = 2.0 * w.red * (1.0 - w.red) / green;
    const double bu = 2.0 * (1.0 - w.blue);

    YuvToRgb m{};
    const double rows[3][3] = {{lumaScale, 0.0, rv * chromaScale},
                               {lumaScale, -gu * chromaScale, -gv * chromaScale},
                               {lumaScale, bu * chromaScale, 0.0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.matrix[r][c] = static_cast<float>(rows[r][c]);
    // Only luma's offset depends on the range: limited-range black sits at level 16. Chroma is
    // centred on 128 in both ranges.
    m.offset[0] = limited ? 16.0f / 255.0f : 0.0f;
    m.offset[1] = 128.0f / 255.0f;
    m.offset[2] = 128.0f / 255.0f;
    return m;
}

} // namespace korvex
