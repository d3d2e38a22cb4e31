#ifndef GBUFFER_GLSL
#define GBUFFER_GLSL
// What a fragment shader of the geometry pass writes: the three colour
// attachments of the g-buffer, in the pass's attachment order, in the
// encoding the shading pass decodes.

layout(location = 0) out vec4 out_diffuse;
layout(location = 1) out vec4 out_normal;
layout(location = 2) out vec4 out_material;

// `albedo` linear; `view_normal` a unit normal in view space, stored as
// n * 0.5 + 0.5 so that all of it fits the unsigned format; `material` is
// (roughness, metallic, ambient occlusion, cavity), each 0 to 1. The
// shading pass reads no alpha.
void write_gbuffer(vec3 albedo, vec3 view_normal, vec4 material) {
    out_diffuse = vec4(albedo, 1.0);
    out_normal = vec4(view_normal * 0.5 + 0.5, 1.0);
    out_material = material;
}
#endif
