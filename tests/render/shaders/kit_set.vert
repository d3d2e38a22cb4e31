#version 450
// Declares a little of everything a plug-in's set holds, for the tests of
// sets read from the shaders: a block both stages read, a texel buffer only
// this one reads, and a set 0 that is somebody else's; its inputs are the
// fields of the mesh's standard vertex.

layout(std140, set = 0, binding = 0) uniform Elsewhere {
    vec4 anything;
} elsewhere;

layout(std140, set = 1, binding = 0) uniform Block {
    mat4 transform;
    vec4 tint;
} block;

layout(set = 1, binding = 2) uniform usamplerBuffer table;

layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;

layout(location = 0) out vec2 out_uv;

void main() {
    out_uv = uv + float(texelFetch(table, 0).r) + elsewhere.anything.xy + normal.xy;
    gl_Position = block.transform * vec4(position, 1.0);
}
