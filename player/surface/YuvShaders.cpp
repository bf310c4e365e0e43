/*
 * Holds the GLSL source of the YUV-to-RGB shader pair. The vertex shader passes position and
 * texture coordinate through unchanged. The fragment shader samples the red channel of each
 * plane's texture and applies the colour uniforms.
 */
#include "YuvShaders.h"

namespace korvex {

// vertexIn is used directly as the clip-space position, with no transform.
const char kYuvVertexShader[] = "attribute vec4 vertexIn;\n"
                                "attribute vec2 textureIn;\n"
                                "varying vec2 textureOut;\n"
                                "void main() {\n"
                                "     gl_Position = vertexIn;\n"
                                "     textureOut = textureIn;\n"
                                "}\n";

// brightnessAdd scales each RGB channel rather than being added, and alpha is fixed at 1.
const char kYuvFragmentShader[] =
    "varying vec2 textureOut;\n"
    "uniform sampler2D tex_y;\n"
    "uniform sampler2D tex_u;\n"
    "uniform sampler2D tex_v;\n"
    "uniform\t  float\t\t\tcontrastMult;\n"
    "uniform\t  float\t\t\tbrightnessAdd;\n"
    "uniform mat3 yuvToRgb;\n"
    "uniform vec3 yuvOffset;\n"
    "void main(void) {\n"
    "vec3 yuv;\n"
    "vec3 rgb;\n"
    "yuv.x = texture2D(tex_y, textureOut).r;\n"
    "yuv.y = texture2D(tex_u, textureOut).r;\n"
    "yuv.z = texture2D(tex_v, textureOut).r;\n"
    "rgb = yuvToRgb * (yuv - yuvOffset) * contrastMult;\n"
    "  gl_FragColor = vec4(rgb.r*brightnessAdd,rgb.g*brightnessAdd, rgb.b*brightnessAdd, 1); \n"
    "}\n";

} // namespace korvex
