#version 450
#extension GL_GOOGLE_include_directive : require
// The lawn maps into the g-buffer: linear albedo, the view-space normal from
// the normal map bent onto the ground's slope, and roughness / metallic /
// occlusion / cavity.

#include "camera.glsl"
#include "gbuffer.glsl"

layout(set = 1, binding = 1) uniform sampler2D albedo_map;
layout(set = 1, binding = 2) uniform sampler2D normal_map;
layout(set = 1, binding = 3) uniform sampler2D ao_map;
layout(set = 1, binding = 4) uniform sampler2D roughness_map;
layout(set = 1, binding = 5) uniform sampler2D cavity_map;

layout(location = 0) in vec3 world_position;
layout(location = 1) in vec3 world_normal;

// Metres covered by one repeat of the lawn maps, and by the broad second
// layer that keeps the repeats from lining up into a visible grid.
const float kTile = 3.0;
const float kBroadTile = 29.0;

// The sampler repeats the maps, so filters and mip levels blend across each
// seam as anywhere else.
vec4 lawn(sampler2D map, vec2 uv) {
    return texture(map, uv);
}

void main() {
    // Texture x along +x, texture rows along -z: seen from above, the maps
    // lie as they are drawn.
    vec2 uv = vec2(world_position.x, -world_position.z) / kTile;
    vec2 broad = vec2(world_position.x, -world_position.z) / kBroadTile + vec2(0.37, 0.61);

    vec3 albedo = mix(lawn(albedo_map, uv).rgb, lawn(albedo_map, broad).rgb, 0.35);
    float ao = lawn(ao_map, uv).r;
    float roughness = lawn(roughness_map, uv).r;
    float cavity = lawn(cavity_map, uv).r;

    // Tangent space of the maps: x along texture x (+x), y up the texture
    // (+z), z out of the ground.
    vec3 n = normalize(world_normal);
    vec3 t = normalize(vec3(1.0, 0.0, 0.0) - n * n.x);
    vec3 b = cross(n, t);
    vec3 mapped = lawn(normal_map, uv).xyz * 2.0 - 1.0;
    vec3 normal = normalize(mapped.x * t + mapped.y * b + mapped.z * n);
    vec3 view_normal = normalize(mat3(camera.view) * normal);

    write_gbuffer(albedo, view_normal, vec4(roughness, 0.0, ao, cavity));
}
