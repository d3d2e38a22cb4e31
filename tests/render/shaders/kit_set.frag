#version 450

layout(std140, set = 1, binding = 0) uniform Block {
    mat4 transform;
    vec4 tint;
} block;

layout(set = 1, binding = 1) uniform sampler2D picture;

layout(location = 0) in vec2 uv;

layout(location = 0) out vec4 out_colour;

void main() {
    out_colour = texture(picture, uv) * block.tint;
}
