#version 450
#extension GL_GOOGLE_include_directive : require
// Two quads, one per sun, built from the vertex index: each lies across its
// sun's direction at infinity, facing the viewer, wide enough for the disc
// and the glare around it.

#include "camera.glsl"
#include "sky.glsl"

#include "suns_block.glsl"

layout(location = 0) out vec2 disc;        // in disc radii from the centre
layout(location = 1) flat out uint sun;
layout(location = 2) out vec3 world_direction;

// The quad holds the glare around the disc too.
const float kGlare = 12.0;

// Counter-clockwise on screen (x right, y down) seen from the centre.
const vec2 kCorners[6] = vec2[](vec2(-1, -1), vec2(-1, 1), vec2(1, 1),
                                vec2(-1, -1), vec2(1, 1), vec2(1, -1));

void main() {
    sun = uint(gl_VertexIndex) / 6u;
    disc = kCorners[gl_VertexIndex % 6] * kGlare;
    float size = sun == 0u ? suns.sun_size.x : suns.sun_size.y;
    world_direction = mat3(suns.sun_rotation[sun]) * vec3(disc * size, 1.0);
    gl_Position = at_infinity(world_direction);
}
