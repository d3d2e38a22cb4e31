#version 450
#extension GL_GOOGLE_include_directive : require
// A box's colour as its albedo and its parameters as the material:
// (roughness, metallic, ambient occlusion, cavity).

#include "gbuffer.glsl"
#include "graybox_block.glsl"

layout(location = 0) in vec3 view_normal;

void main() {
    write_gbuffer(box.colour.rgb, normalize(view_normal), clamp(box.params, 0.0, 1.0));
}
