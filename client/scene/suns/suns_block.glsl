#ifndef SUNS_BLOCK_GLSL
#define SUNS_BLOCK_GLSL
// Both suns (SunsUniforms on the CPU side).
layout(std140, set = 1, binding = 0) uniform Suns {
    mat4 sun_rotation[2];
    vec4 sun_colour[2];
    vec2 sun_size;
} suns;
#endif
