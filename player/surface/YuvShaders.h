// The shader pair that turns the three YUV planes into RGB on the graphics card.
#pragma once

namespace korvex {

// Attribute locations the vertex shader's inputs are bound to.
constexpr int kVertexInLocation = 3;
constexpr int kTextureInLocation = 4;

// Legacy GLSL (attribute/varying, texture2D, gl_FragColor), as a compatibility context takes
// it. Per pixel: rgb = yuvToRgb * (yuv - yuvOffset) * c * b, with the samples in 0..1, the
// matrix and offsets of the picture's colour description (YuvColour.h), c contrast and b
// brightness.
extern const char kYuvVertexShader[];
extern const char kYuvFragmentShader[];

} // namespace korvex
