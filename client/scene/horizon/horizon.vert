#version 450
#extension GL_GOOGLE_include_directive : require
// The distant ground: a flat square around the viewer, reaching almost to the
// far plane. It lies at the terrain's base height, the height of a zero
// sample, which is also the ground's height everywhere off the field: no
// part of the terrain is lower, so within the field the terrain always covers
// it, and beyond the field it is the ground the walker would stand on.

#include "camera.glsl"

const float kBaseHeight = 30.0;
// The corners stay inside the far plane (100000) even along the diagonal.
const float kReach = 70000.0;
// Keeps the plane under the eye when the viewer stands on it.
const float kBelowEye = 0.5;

// The eye, from the view matrix: camera.position holds the walker's feet.
vec3 eye_position() {
    return -transpose(mat3(camera.view)) * camera.view[3].xyz;
}

void main() {
    // Corners (-x, +z), (-x, -z), (+x, +z), (+x, -z): counter-clockwise seen
    // from above.
    vec2 corner = vec2(float(gl_VertexIndex >> 1) * 2.0 - 1.0,
                       1.0 - 2.0 * float(gl_VertexIndex & 1));
    vec3 eye = eye_position();
    float height = max(kBaseHeight, eye.y + kBelowEye);
    vec3 world = vec3(eye.x + corner.x * kReach, height, eye.z + corner.y * kReach);
    gl_Position = camera.view_projection * vec4(world, 1.0);
}
