#version 450
#extension GL_GOOGLE_include_directive : require
// Deferred shading: the g-buffer lit by the ambient level and two
// directional lights (Lambert plus GGX specular), in scene-referred units
// divided by the white level.

layout(constant_id = 0) const float depth_near = 1.0;
layout(constant_id = 1) const float depth_far = 0.0;

layout(set = 0, binding = 0) uniform sampler2D depth_tex;
layout(set = 0, binding = 1) uniform sampler2D diffuse_tex;
layout(set = 0, binding = 2) uniform sampler2D normals_tex;
layout(set = 0, binding = 3) uniform sampler2D materials_tex;
#include "render_params.glsl"

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 out_colour;

const float PI = 3.14159265358979;

// Branch-free: both degenerate cases (V and L opposite, and a zero
// denominator) are computed through and replaced by 0 at the end.
vec3 ggx(vec3 N, vec3 V, vec3 L, float roughness, vec3 F0) {
    vec3 H = V + L;
    float h_length = length(H);
    H /= max(h_length, 1e-30);
    float dotLH = min(max(dot(L, H), 0.0), 0.9999);
    float dotNH = max(dot(N, H), 0.0);
    float dotNL = max(dot(N, L), 0.0);
    float dotNV = max(dot(N, V), 0.0);
    float alpha = roughness * roughness;
    float a2 = alpha * alpha;
    float denom = dotNH * dotNH * (a2 - 1.0) + 1.0;
    float D = a2 / (PI * denom * denom);
    vec3 F = mix(vec3(pow(1.0 - dotLH, 5.0)), vec3(1.0), F0);
    float k = (alpha + 2.0 * roughness + 1.0) / 8.0;
    float G = dotNL / (mix(dotNL, 1.0, k) * mix(dotNV, 1.0, k));
    bool degenerate = h_length < 0.00001 || denom == 0.0;
    return degenerate ? vec3(0.0) : D * F * G / 4.0;
}

void main() {
    // Every target has the frame's size, so each fragment reads exactly its
    // own texel: the same value the sampler would return at the texel's
    // centre, without the filtering work.
    ivec2 texel = ivec2(gl_FragCoord.xy);
    float d = texelFetch(depth_tex, texel, 0).r;
    // Nothing was drawn here (empty sky): the g-buffer holds its clear values,
    // which light to black, so the lighting is skipped.
    if (d == depth_far) {
        out_colour = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vec4 clip = vec4(uv * 2.0 - 1.0, (d - depth_near) / (depth_far - depth_near), 1.0);
    vec4 position = ubo.inv_projection * clip;
    vec3 V = normalize(-position.xyz);

    vec4 material = texelFetch(materials_tex, texel, 0);
    float roughness = material.r;
    float metallicity = material.g;
    float ao = material.b;
    float cavity = material.a;
    vec3 albedo = texelFetch(diffuse_tex, texel, 0).rgb;
    vec3 N = normalize(texelFetch(normals_tex, texel, 0).rgb * 2.0 - 1.0);

    vec3 diffuse = albedo * (1.0 - metallicity) * ao;
    vec3 colour = ubo.ambient * diffuse;
    for (int i = 0; i < 2; ++i) {
        // A light of exactly zero is off. Rather than branch around it, its
        // terms are computed through: every one is a product with the zero
        // irradiance (the specular term is finite), so it adds exactly 0.
        // With a branch here, Mesa's software rasteriser compiled new code on
        // every frame and the process grew by tens of megabytes a second.
        vec3 light = ubo.dlight_irradiances[i].rgb;
        float light_length = length(light);
        vec3 light_colour = light_length > 0.0 ? light / light_length : vec3(0.0);
        float intensity = (light.r + light.g + light.b) / 3.0;
        vec3 L = ubo.dlight_directions[i].xyz;
        float lambert = max(0.0, dot(L, N));
        colour += diffuse * lambert * light;
        vec3 F0 = mix(vec3(0.04), albedo, metallicity) * cavity * light_colour;
        colour += ggx(N, V, L, roughness, F0) * intensity;
    }
    out_colour = vec4(min(colour, vec3(65504.0)) / ubo.white_level, 1.0);
}
