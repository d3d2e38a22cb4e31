#ifndef STARS_BLOCK_GLSL
#define STARS_BLOCK_GLSL
// The stars' own uniform block (StarsUniforms on the CPU side): the sky's
// turn, and what the atmosphere needs of the two suns, worked out once a
// frame on the CPU.
layout(std140, set = 1, binding = 0) uniform Stars {
    mat4 sky_rotation;
    mat4 offset_sky_rotation;
    // xyz: unit direction in the world frame (-y up); w: how strongly the
    // sun reddens the horizon on its side.
    vec4 sun_direction[2];
    // rgb: the light the haze scatters into the sun's glow.
    vec4 sun_glow[2];
    // xy: unit direction towards the sun's azimuth in the x-z plane.
    vec4 sun_azimuth[2];
} stars;
#endif
