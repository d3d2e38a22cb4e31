#version 450
#extension GL_GOOGLE_include_directive : require
// Bloom, first half: keeps the bright part of each pixel and blurs it
// horizontally into the blur target.

layout(set = 0, binding = 0) uniform sampler2D samplerColor;
#include "render_params.glsl"
#include "blur_weights.glsl"
#include "scene_area.glsl"

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 out_colour;

// Taps fall on texel centres, so a fetch clamped to the scene's area gives
// what a clamp-to-edge sampler over that area would, without the filtering
// work.
ivec2 last_texel;

vec3 bright(ivec2 texel) {
    vec3 c = texelFetch(samplerColor, clamp(texel, ivec2(0), last_texel), 0).rgb;
    float m = c.g / (c.g + 6.0);
    m = clamp(m * ubo.bloom_strength + ubo.blur_level, 0.0, 1.0);
    c *= m;
    return c / (c + 1.0);
}

void main() {
    last_texel = scene.size - 1;
    ivec2 centre = ivec2(gl_FragCoord.xy);
    vec3 result = bright(centre) * weights[0];
    for (int i = 1; i < 6; ++i) {
        result += bright(centre + ivec2(i, 0)) * weights[i] * ubo.bloom_cliff;
        result += bright(centre - ivec2(i, 0)) * weights[i] * ubo.bloom_cliff;
    }
    out_colour = vec4(min(result, vec3(65504.0)), 1.0);
}
