#version 450
#extension GL_GOOGLE_include_directive : require
// A box's colour as its albedo and its parameters as the material:
// (roughness, metallic, ambient occlusion, cavity).

#include "graybox_block.glsl"

layout(location = 0) in vec3 view_normal;

layout(location = 0) out vec4 out_diffuse;
layout(location = 1) out vec4 out_normal;
layout(location = 2) out vec4 out_material;

void main() {
    out_diffuse = vec4(box.colour.rgb, 1.0);
    out_normal = vec4(normalize(view_normal) * 0.5 + 0.5, 1.0);
    out_material = clamp(box.params, 0.0, 1.0);
}
