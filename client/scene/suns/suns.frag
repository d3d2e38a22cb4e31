#version 450
#extension GL_GOOGLE_include_directive : require
// A sun's disc: limb-darkened, in its colour, with an edge a pixel soft, and
// a glare around it that fades over a dozen radii, as light scattered in the
// air and the eye.
// The sun's surface is far brighter than anything the frame can hold; its
// brightest channel is held just below where the tonemapper clips, so the
// disc keeps its hue and limb, and still blooms.

#include "camera.glsl"

#include "suns_block.glsl"

layout(location = 0) in vec2 disc;
layout(location = 1) flat in uint sun;
layout(location = 2) in vec3 world_direction;

layout(location = 0) out vec4 out_colour;

// Brightest channel of the disc's centre, in shading units.
const float kDiscPeak = 8.0;
// Linear limb darkening, about the Sun's in visible light.
const float kLimb = 0.6;

void main() {
    // The ground is solid: no part of a sun below the horizon shows, even
    // where no terrain was drawn.
    if (normalize(world_direction).y > 0.0) discard;

    vec3 c = suns.sun_colour[sun].rgb / camera.white;
    float peak = max(c.r, max(c.g, c.b));
    if (peak > kDiscPeak) c *= kDiscPeak / peak;

    float r = length(disc);
    float edge = max(fwidth(r), 1e-4);
    float coverage = 1.0 - smoothstep(1.0 - edge, 1.0 + edge, r);
    float mu = sqrt(max(1.0 - r * r, 0.0));
    float limb = 1.0 - kLimb * (1.0 - mu);

    // Over the disc's edge the glare takes over; it is a veil over the sky,
    // strongest next to the disc.
    float glare = 0.45 * exp(-(max(r, 1.0) - 1.0) * 0.45) * (1.0 - coverage);
    float alpha = coverage + glare;
    if (alpha <= 0.002) discard;
    vec3 colour = (c * limb * coverage + c * (4.0 / kDiscPeak) * glare) / alpha;
    out_colour = vec4(colour, alpha);
}
