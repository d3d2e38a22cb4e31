#version 450
#extension GL_GOOGLE_include_directive : require
// Bloom, second half: blurs the blur target vertically; the pipeline adds
// the result onto the shading target.

layout(set = 0, binding = 0) uniform sampler2D samplerColor;
#include "render_params.glsl"
#include "blur_weights.glsl"
#include "scene_area.glsl"

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 out_colour;

// Taps fall on texel centres, so a fetch clamped to the scene's area gives
// what a clamp-to-edge sampler over that area would, without the filtering
// work.
vec3 tap(ivec2 texel, ivec2 last_texel) {
    return texelFetch(samplerColor, clamp(texel, ivec2(0), last_texel), 0).rgb;
}

void main() {
    ivec2 last_texel = scene.size - 1;
    ivec2 centre = ivec2(gl_FragCoord.xy);
    vec3 result = tap(centre, last_texel) * weights[0];
    for (int i = 1; i < 6; ++i) {
        result += tap(centre + ivec2(0, i), last_texel) * weights[i] * ubo.bloom_cliff;
        result += tap(centre - ivec2(0, i), last_texel) * weights[i] * ubo.bloom_cliff;
    }
    out_colour = vec4(result, 1.0);
}
