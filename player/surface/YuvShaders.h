// The shader pair that turns the three YUV planes into RGB on the graphics card.
#pragma once

namespace korvex {

// Attribute locations the vertex shader's inputs are bound to.
constexpr int kVertexInLocation = 3;
constexpr int kTextureInLocation = 4;

// Legacy GLSL (attribute/varying, texture2D, gl_FragColor), as a compatibility context takes
// it. Per pixel: R = (Y + 1.13983 V')cb, G = (Y - 0.39465 U' - 0.58060 V')cb,
// B = (Y + 2.03211 U')cb with U' = U - 0.5, V' = V - 0.5, c contrast and b brightness;
// luma is taken full range.
extern const char kYuvVertexShader[];
extern const char kYuvFragmentShader[];

} // namespace korvex
