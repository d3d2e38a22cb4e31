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
const float kGalaxyRadiance = 0.8e-3;
// Sky brightness at a sunlit ambient equal to the white level.
const float kSkyBrightness = 5.0;

const vec3 kZenithBlue = vec3(0.10, 0.28, 1.0);
const vec3 kHorizonHaze = vec3(0.62, 0.76, 1.0);
const vec3 kSunsetGlow = vec3(1.0, 0.58, 0.32);

void main() {
    vec3 d = normalize(world_direction);
    // -y is up: the sine of the elevation.
    float height = clamp(-d.y, 0.0, 1.0);

    // The light the suns give the air, relative to the exposure. The eye's
    // adaptation is not complete: the power keeps dusk dimmer than noon.
    float sunlit = max(camera.ambient - kNightAmbient, 0.0);
    float level = kSkyBrightness * pow(sunlit / camera.white, 0.7);

    // Thicker air towards the horizon scatters more, paler; with the suns
    // low (the suns' ambient around 0.3, within a decade or so) the long
    // path reddens the light along the horizon.
    float dusk = exp(-pow((log(max(sunlit, 1e-12)) / log(10.0) + 0.5) / 1.0, 2.0));
    vec3 horizon = mix(kHorizonHaze, kSunsetGlow, dusk * 0.8);
    vec3 tint = mix(horizon, kZenithBlue, pow(height, 0.45));
    float airmass = 0.5 + 0.75 * (1.0 - pow(height, 0.3));
    vec3 air = tint * level * airmass;

    // The band is dimmed by the same thickening air near the horizon, and
    // hidden by the planet below it.
    vec3 band = texture(galaxy, galaxy_direction).rgb * kGalaxyRadiance *
                mix(0.4, 1.0, smoothstep(0.0, 0.3, height)) * step(0.0, -d.y) / camera.white;

    out_colour = vec4(min(air + band, vec3(65504.0)), 1.0);
}
