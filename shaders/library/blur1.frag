#version 450
#extension GL_GOOGLE_include_directive : require
// Bloom, first half: keeps the bright part of each pixel and blurs it
// horizontally into the blur target.

layout(set = 0, binding = 0) uniform sampler2D samplerColor;
#include "render_params.glsl"
#include "blur_weights.glsl"

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 out_colour;

vec3 bright(vec2 offset) {
    vec3 c = texture(samplerColor, uv + offset).rgb;
    float m = c.g / (c.g + 6.0);
    m = clamp(m * ubo.bloom_strength + ubo.blur_level, 0.0, 1.0);
    c *= m;
    return c / (c + 1.0);
}

void main() {
    vec2 texel = 1.0 / vec2(textureSize(samplerColor, 0));
    vec3 result = bright(vec2(0.0)) * weights[0];
    for (int i = 1; i < 6; ++i) {
        result += bright(vec2(texel.x * i, 0.0)) * weights[i] * ubo.bloom_cliff;
        result += bright(vec2(-texel.x * i, 0.0)) * weights[i] * ubo.bloom_cliff;
    }
    out_colour = vec4(min(result, vec3(65504.0)), 1.0);
}
