#version 450
#extension GL_GOOGLE_include_directive : require
// One placeholder box; its record is picked by the dynamic offset of set 1.

#include "camera.glsl"

#include "graybox_block.glsl"

layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;

layout(location = 0) out vec3 view_normal;

void main() {
    vec4 world = box.model * vec4(position, 1.0);
    // A model matrix may scale unevenly, which bends normals unlike positions.
    mat3 normal_matrix = transpose(inverse(mat3(box.model)));
    view_normal = mat3(camera.view) * (normal_matrix * normal);
    gl_Position = camera.view_projection * world;
}
