#version 450
#extension GL_GOOGLE_include_directive : require
// Bloom, second half: blurs the blur target vertically; the pipeline adds
// the result onto the shading target.

layout(set = 0, binding = 0) uniform sampler2D samplerColor;
#include "render_params.glsl"
#include "blur_weights.glsl"

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 out_colour;

void main() {
    vec2 texel = 1.0 / vec2(textureSize(samplerColor, 0));
    vec3 result = texture(samplerColor, uv).rgb * weights[0];
    for (int i = 1; i < 6; ++i) {
        result += texture(samplerColor, uv + vec2(0.0, texel.y * i)).rgb * weights[i] *
                  ubo.bloom_cliff;
        result += texture(samplerColor, uv - vec2(0.0, texel.y * i)).rgb * weights[i] *
                  ubo.bloom_cliff;
    }
    out_colour = vec4(result, 1.0);
}
