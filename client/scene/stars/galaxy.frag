#version 450
#extension GL_GOOGLE_include_directive : require
// The sky behind the stars: the galaxy band, and the atmosphere lit by the
// suns.
//
// The atmosphere is a fitted analytic sky, not a scattering integral: the
// ground's lighting has no sky of its own to agree with, only the ambient
// level, so the sky is built around that number and the two brighten and
// fade together. A uniform sky of radiance `ambient` would give a white
// ground exactly `ambient`; but the ambient term lights every surface alike
// whichever way it faces, so it stands for light from all round, the sunlit
// lawn and hills as well as the sky, and the sky's own cosine-weighted mean
// is taken as kSkyShare of it. Its luminance follows a gradient, brightest
// in a band along the horizon. Rayleigh scattering colours it without
// changing its luminance: deep blue at the zenith, paler along the horizon
// where the long path mixes all colours, and orange along the horizon
// towards a sun that is about to set or has just set. Around each sun above
// the horizon, forward scattering by haze adds a glow taken from that sun's
// light with a Henyey-Greenstein lobe, dimmed and reddened by the air the
// light has crossed.

#include "camera.glsl"
#include "stars_block.glsl"

layout(set = 1, binding = 1) uniform samplerCube galaxy;

layout(location = 0) in vec3 galaxy_direction;
layout(location = 1) in vec3 world_direction;

layout(location = 0) out vec4 out_colour;

// The ambient level's constant night term (0.002 / 179): the light of the
// stars and the galaxy, drawn by themselves, not by the air.
const float kNightAmbient = 0.002 / 179.0;
// Radiance of the galaxy's brightest texels, in the ambient's units.
const float kGalaxyRadiance = 0.8e-3;

// The sky's share of the ambient level (see above). With the default bloom,
// which adds about a fifth to the sky, this puts the noon horizon at about
// eight times the sunlit lawn.
const float kSkyShare = 0.75;
// Luminance gradient g(mu) = kFlat + kBand (1 - mu)^3 of the sine of the
// elevation mu; the cosine-weighted mean, 2 * integral of mu g(mu) over
// [0, 1], is kFlat + kBand / 10 = 1. The zenith is kFlat, the horizon
// kFlat + kBand.
const float kBand = 0.2;
const float kFlat = 1.0 - kBand / 10.0;

// Chromaticities as linear sRGB of luminance one. Rayleigh's lambda^-4 at
// 650, 550 and 450 nm gives the zenith; the horizon is nearly white.
const vec3 kZenithBlue = vec3(0.23, 0.45, 1.0) / 0.4429;
const vec3 kHorizonHaze = vec3(0.76, 0.86, 1.0) / 0.8488;
const vec3 kSunsetOrange = vec3(1.0, 0.62, 0.36) / 0.6820;

// Asymmetry of the glow's lobe (near one: a tight glow). The glow's
// strength, the air it crosses and the reddening towards a low sun come
// with the suns from the CPU (sky_suns).
const float kGlowAsymmetry = 0.85;
const float kPi = 3.14159265;

float henyey_greenstein(float cos_angle) {
    const float g = kGlowAsymmetry;
    float denom = 1.0 + g * g - 2.0 * g * cos_angle;
    return (1.0 - g * g) / (4.0 * kPi * denom * sqrt(denom));
}

void main() {
    vec3 d = normalize(world_direction);
    // -y is up: the sine of the elevation.
    float mu = clamp(-d.y, 0.0, 1.0);
    float below = 1.0 - mu;
    float below3 = below * below * below;

    vec3 tint = mix(kHorizonHaze, kZenithBlue, sqrt(mu));
    vec3 glow = vec3(0.0);
    float across = inversesqrt(max(dot(d.xz, d.xz), 1e-12));
    for (int i = 0; i < 2; ++i) {
        // Along the horizon, on the low sun's side.
        float facing = dot(d.xz, stars.sun_azimuth[i].xy) * across * 0.5 + 0.5;
        facing *= facing;
        float reddening = stars.sun_direction[i].w * facing * facing * below3;
        tint = mix(tint, kSunsetOrange, min(reddening, 1.0));
        glow += stars.sun_glow[i].rgb * henyey_greenstein(dot(d, stars.sun_direction[i].xyz));
    }

    // The suns' part of the ambient: at the darkest night the air is black.
    float lit = max(camera.ambient - kNightAmbient, 0.0);
    float gradient = kFlat + kBand * below3;
    vec3 colour = (tint * (lit * kSkyShare * gradient) + glow) / camera.white;

    // The band, dimmed by the thickening air near the horizon and hidden by
    // the planet below it. By day it is far below what the display can
    // show (under a 255th of the first step of the display's curve), and
    // its texture is not read at all.
    float band_scale = kGalaxyRadiance / camera.white;
    if (band_scale > 1.0 / 16384.0) {
        colour += texture(galaxy, galaxy_direction).rgb * band_scale *
                  mix(0.4, 1.0, smoothstep(0.0, 0.3, mu)) * step(0.0, -d.y);
    }

    out_colour = vec4(min(colour, vec3(65504.0)), 1.0);
}
