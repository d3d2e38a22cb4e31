#version 450
#extension GL_GOOGLE_include_directive : require
// Flat colour.

#include "ui_output.glsl"

layout(location = 0) flat in vec4 colour;
layout(location = 0) out vec4 out_colour;

void main() {
    // The viewport's depth range carries the element's order.
    gl_FragDepth = ui_depth(round(gl_FragCoord.z / depth_step));
    out_colour = ui_colour(colour.rgb, colour.a);
}
