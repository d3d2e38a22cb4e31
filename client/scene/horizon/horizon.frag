#version 450
#extension GL_GOOGLE_include_directive : require
// The lawn as it looks from far away, where the terrain's maps are down to
// their last mip levels: their mean values, so the ground keeps its colour
// and sheen where the terrain ends.

#include "camera.glsl"
#include "gbuffer.glsl"

// Means of the lawn maps as the asset tool makes them (albedo in linear
// units): what their last mip levels hold.
#include "lawn_means.glsl"

void main() {
    vec3 up = normalize(mat3(camera.view) * vec3(0.0, -1.0, 0.0));
    write_gbuffer(kLawnAlbedo, up, vec4(kLawnRoughness, 0.0, kLawnAo, kLawnCavity));
}
