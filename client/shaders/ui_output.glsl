#ifndef UI_OUTPUT_GLSL
#define UI_OUTPUT_GLSL
// What every UI fragment shader ends with: the depth of its element and the
// display encoding of its colour.
//
// The UI pass clears depth to 0.0 under both depth conventions. With
// reversed depth (test GREATER_OR_EQUAL) an element of order n sits at
// exactly n steps above 0, so later elements of the tree walk cover earlier
// ones and elements of the same order, drawn later, still pass. Under the
// normal convention (LESS_OR_EQUAL against 0.0) only depth 0 passes, so
// every element goes there and the drawing order alone decides.

layout(constant_id = 0) const uint reversed_depth = 1;
layout(constant_id = 1) const uint surface_needs_gamma = 0;

const float depth_step = 1.2e-7;

float ui_depth(float order) {
    return reversed_depth != 0 ? order * depth_step : 0.0;
}

#include "srgb.glsl"

// The swapchain image is written after tonemapping; where it does not
// encode by itself, we do.
vec4 ui_colour(vec3 linear, float alpha) {
    return vec4(surface_needs_gamma != 0 ? srgb_encode(linear) : linear, alpha);
}
#endif
