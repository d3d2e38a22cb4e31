#version 450
#extension GL_GOOGLE_include_directive : require
// The inside of the galaxy cube, at infinity: each corner's direction turned
// by the sky rotation into the world.

#include "camera.glsl"
#include "sky.glsl"

#include "stars_block.glsl"

layout(location = 0) in vec3 pos;

layout(location = 0) out vec3 galaxy_direction;
layout(location = 1) out vec3 world_direction;

void main() {
    galaxy_direction = pos;
    world_direction = mat3(stars.sky_rotation) * pos;
    gl_Position = at_infinity(world_direction);
}
