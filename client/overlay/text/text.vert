#version 450
#extension GL_GOOGLE_include_directive : require
// Unpacks a glyph vertex: its position as a fraction of the element's
// viewport and its atlas position, each 16 bits per axis.

layout(location = 0) in uint in_position;
layout(location = 1) in uint in_atlas;
layout(location = 2) in uint in_style;

layout(push_constant) uniform Depth {
    float depth;  // 1 - order steps
} pushed;

layout(location = 0) out vec2 atlas_coord;  // atlas pixels
layout(location = 1) flat out uint style;
layout(location = 2) flat out float order;
// The style's colours, linear: decoded once per vertex rather than for
// every fragment of the glyph.
layout(location = 3) flat out vec3 fill;
layout(location = 4) flat out vec3 outline;

#include "srgb.glsl"

// Colour indices of text and outlines, as sRGB. The title is deep orange
// (6) outlined in pale blue (4): 3.4 : 1 in relative luminance between
// glyph and outline, so it reads on the day sky, which sits between the
// two, and at night, where the outline carries it. Text without an outline
// on the sky (1, 3) is light, at least 0.65 in luminance, as is what the
// panel and the chat show on their dark backgrounds (1, 2, 4, 5).
const vec3 palette[8] = vec3[](
    vec3(1.00, 1.00, 1.00),   // 0 white
    vec3(0.88, 0.90, 0.92),   // 1 light grey
    vec3(0.95, 0.36, 0.32),   // 2 red
    vec3(0.98, 0.82, 0.40),   // 3 amber
    vec3(0.62, 0.84, 1.00),   // 4 pale sky blue
    vec3(0.50, 0.95, 0.55),   // 5 green
    vec3(0.70, 0.30, 0.04),   // 6 deep orange
    vec3(0.10, 0.10, 0.12));  // 7 near black


vec2 unpack(uint word) {
    return vec2(float(word >> 16), float(word & 0xFFFFu));
}

void main() {
    vec2 fraction = (unpack(in_position) - 10000.0) / 45535.0;
    atlas_coord = (unpack(in_atlas) - 10000.0) / 10.0;
    style = in_style;
    fill = srgb_decode(palette[(in_style >> 10) & 7u]);
    outline = srgb_decode(palette[(in_style >> 13) & 7u]);
    order = round((1.0 - pushed.depth) / 1.2e-7);
    gl_Position = vec4(fraction * 2.0 - 1.0, pushed.depth, 1.0);
}
