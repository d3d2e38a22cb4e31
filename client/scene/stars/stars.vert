#version 450
#extension GL_GOOGLE_include_directive : require
// One star per point, at infinity in the direction the sky rotation turns it
// to. A star is far smaller than a pixel, so its light is the pixel's share
// of its flux: bright ones overflow into a larger, fainter glow, and with
// sub-pixel placement the core is shared between the four nearest pixels.

layout(constant_id = 0) const uint sub_pixel = 1;

#include "camera.glsl"
#include "sky.glsl"

#include "stars_block.glsl"

// The scene's pixels per window pixel, along a side (the resolution scale):
// the star's light is shared over a window pixel, so that below the full
// scale the one scene pixel it lands in is as bright as that window pixel
// would be and no star fades away.
layout(push_constant) uniform Window {
    float scale;
} window;

layout(location = 0) in vec3 pos;
layout(location = 1) in vec3 xyz;

layout(location = 0) flat out vec3 colour;   // shading units, whole star
layout(location = 1) flat out vec2 centre;   // window coordinates
layout(location = 2) flat out float radius;  // of the glow, pixels

// Illuminance of a magnitude 0 star (the catalogue's unit of flux), in the
// units the ambient level uses (lux over 179).
const float kMagnitudeZero = 2.54e-6 / 179.0;
// The eye sees a point of light brighter than a patch of the same flux: a
// pixel-sized star on the tone curve of extended light would look too faint.
const float kPointGain = 6.0;
const float kMaxGlow = 4.0;

void main() {
    vec3 direction = mat3(stars.sky_rotation) * pos;
    gl_Position = at_infinity(direction);

    // Solid angle of one window pixel at the centre of the view.
    float pixel = 2.0 * tan(camera.fov * 0.5) / float(camera.width) * window.scale;
    colour = xyz_to_linear_srgb(xyz) * (kMagnitudeZero * kPointGain) / (pixel * pixel) /
             camera.white;
    // The longer path through the air near the horizon dims a star; below it
    // the planet hides it, drawn ground or not.
    float height = -normalize(direction).y;
    colour *= height < 0.0 ? 0.0 : mix(0.35, 1.0, smoothstep(0.0, 0.3, height));

    vec2 ndc = gl_Position.xy / gl_Position.w;
    centre = (ndc * 0.5 + 0.5) * vec2(camera.width, camera.height);

    // A star that would saturate its pixel spreads part of its light into a
    // glow whose size grows with the log of its brightness, as the eye sees
    // bright stars; the point is made large enough to hold the glow's tail.
    float peak = max(colour.r, max(colour.g, colour.b));
    radius = clamp(log2(max(peak, 1.0)) * 0.35, 0.0, kMaxGlow);
    float core = sub_pixel != 0u ? 2.0 : 1.0;
    float sigma = sqrt((radius * radius * 0.3 + 0.25) * 0.5);
    gl_PointSize = radius > 0.0 ? 2.0 * ceil(2.5 * sigma) + core : core;
}
