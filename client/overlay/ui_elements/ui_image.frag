#version 450
#extension GL_GOOGLE_include_directive : require
// Samples the UI atlas (sRGB, straight alpha) in pixels.

#include "ui_output.glsl"

layout(set = 0, binding = 0) uniform sampler2D atlas;

layout(location = 0) in vec2 tile_coord;
layout(location = 1) flat in vec4 source;
layout(location = 2) flat in float opacity;
layout(location = 0) out vec4 out_colour;

void main() {
    // Kept half a texel inside the cell, so that filtering at a repetition's
    // seam never reaches into the neighbouring cell.
    vec2 inside = clamp(fract(tile_coord) * source.zw, vec2(0.5), max(source.zw - 0.5, vec2(0.5)));
    vec4 texel = textureLod(atlas, source.xy + inside, 0.0);
    gl_FragDepth = ui_depth(round(gl_FragCoord.z / depth_step));
    out_colour = ui_colour(texel.rgb, texel.a * opacity);
}
