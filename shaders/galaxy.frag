#version 450
#extension GL_GOOGLE_include_directive : require
// The sky behind the stars: the galaxy band, and the atmosphere lit by the
// suns. Nothing else lights empty sky, so without the atmosphere day would
// stay black.
//
// The atmosphere follows the ambient level: the part of it the suns give
// (above the constant night floor) scatters into a blue that is deepest at
// the zenith and paler towards the horizon. Both terms are divided by the
// white level like every other light, so the galaxy is lost in daylight and
// the atmosphere fades out at night.

#include "camera.glsl"

layout(set = 1, binding = 1) uniform samplerCube galaxy;

layout(location = 0) in vec3 galaxy_direction;
layout(location = 1) in vec3 world_direction;

layout(location = 0) out vec4 out_colour;

// The ambient level's constant night term (0.002 / 179).
const float kNightAmbient = 0.002 / 179.0;
// Radiance of the galaxy's brightest texels, in the ambient's units.
const float kGalaxyRadiance = 1.5e-3;
// Sky radiance per unit of the suns' ambient light.
const float kSkyRadiance = 4.0;

const vec3 kZenithBlue = vec3(0.16, 0.34, 1.0);
const vec3 kHorizonHaze = vec3(0.62, 0.76, 1.0);

void main() {
    vec3 d = normalize(world_direction);
    // -y is up: the sine of the elevation.
    float up = -d.y;

    float sunlit = max(camera.ambient - kNightAmbient, 0.0);
    // Thicker air towards the horizon scatters more, and more evenly.
    float height = clamp(up, 0.0, 1.0);
    vec3 tint = mix(kHorizonHaze, kZenithBlue, pow(height, 0.45));
    float airmass = 1.0 + 1.5 * (1.0 - pow(height, 0.3));
    vec3 air = tint * sunlit * kSkyRadiance * airmass * 0.5;

    // The band is dimmed by the same thickening air near the horizon.
    vec3 band = texture(galaxy, galaxy_direction).rgb * kGalaxyRadiance *
                mix(0.4, 1.0, smoothstep(0.0, 0.3, height));

    vec3 c = (air + band) / camera.white;
    out_colour = vec4(min(c, vec3(65504.0)), 1.0);
}
