#version 450
// The star's light on this pixel: the core by overlap with the pixel (or
// whole in the one pixel of its centre), plus the glow of a bright star.

layout(constant_id = 0) const uint sub_pixel = 1;

layout(location = 0) flat in vec3 colour;
layout(location = 1) flat in vec2 centre;
layout(location = 2) flat in float radius;

layout(location = 0) out vec4 out_colour;

void main() {
    vec2 d = gl_FragCoord.xy - centre;
    float core;
    if (sub_pixel != 0u) {
        // The share of a one-pixel square at the star's position that this
        // pixel covers: bilinear weights, summing to one over four pixels.
        vec2 w = max(vec2(1.0) - abs(d), vec2(0.0));
        core = w.x * w.y;
    } else {
        core = all(lessThanEqual(abs(d), vec2(0.5))) ? 1.0 : 0.0;
    }
    // A fifth of a saturating star's light goes into the glow, whose
    // weights sum to about one over the point; its tail is what makes a
    // bright star look larger.
    float glow = 0.0;
    if (radius > 0.0) {
        float r2 = dot(d, d);
        float s = radius * radius * 0.3 + 0.25;
        glow = exp(-r2 / s) / (3.14159265 * s);
    }
    vec3 c = colour * mix(core, glow, radius > 0.0 ? 0.2 : 0.0);
    out_colour = vec4(min(c, vec3(65504.0)), 1.0);
}
