#ifndef GRAYBOX_BLOCK_GLSL
#define GRAYBOX_BLOCK_GLSL
// One box's record (GrayboxUniforms on the CPU side), bound at its own
// dynamic offset for each draw.
layout(std140, set = 1, binding = 0) uniform Graybox {
    mat4 model;
    vec4 colour;
    vec4 params;
} box;
#endif
