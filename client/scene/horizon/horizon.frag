#version 450
#extension GL_GOOGLE_include_directive : require
// The lawn as it looks from far away, where the terrain's maps are down to
// their last mip levels: their mean values, so the ground keeps its colour
// and sheen where the terrain ends.

#include "camera.glsl"

layout(location = 0) out vec4 out_diffuse;
layout(location = 1) out vec4 out_normal;
layout(location = 2) out vec4 out_material;

// Means of the lawn maps as the asset tool makes them (albedo in linear
// units): what their last mip levels hold.
#include "lawn_means.glsl"

void main() {
    vec3 up = normalize(mat3(camera.view) * vec3(0.0, -1.0, 0.0));
    out_diffuse = vec4(kLawnAlbedo, 1.0);
    out_normal = vec4(up * 0.5 + 0.5, 1.0);
    out_material = vec4(kLawnRoughness, 0.0, kLawnAo, kLawnCavity);
}
