#version 450
#extension GL_GOOGLE_include_directive : require
// Bloom, second half, and the tonemapping: blurs the blur target
// vertically, adds it to the scene and turns the sum into display values
// (the chosen tonemapper, then sRGB encoding where the swapchain does not
// encode by itself), all at the scene's size. The display target has the
// swapchain's format, so post copies the values out unchanged at the full
// scale.

layout(constant_id = 0) const int surface_needs_gamma = 0;
// The tonemapper of the settings, which hold it for the process: as a
// constant, a software rasteriser runs only its own case instead of every
// case of a switch on the parameter block (the block's copy of it is the
// same value).
layout(constant_id = 1) const int tonemapper = 3;

layout(set = 0, binding = 0) uniform sampler2D shadingTex;
layout(set = 0, binding = 1) uniform sampler2D blurTex;
#include "render_params.glsl"
#include "blur_weights.glsl"
#include "scene_area.glsl"

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 out_colour;

#include "srgb.glsl"

// Taps fall on texel centres, so a fetch clamped to the scene's area gives
// what a clamp-to-edge sampler over that area would, without the filtering
// work.
vec3 tap(ivec2 texel, ivec2 last_texel) {
    return texelFetch(blurTex, clamp(texel, ivec2(0), last_texel), 0).rgb;
}

// The sum as the shading target would have held it had the bloom been
// blended into it: rounded to half floats, so the picture at the full
// scale is the one drawn in two passes before, bit for bit.
vec3 as_half(vec3 v) {
    return vec3(unpackHalf2x16(packHalf2x16(v.rg)), unpackHalf2x16(packHalf2x16(vec2(v.b, 0.0))).x);
}

// The hybrid log-gamma curve's own output, which is then read as an sRGB
// encoded value.
float hlg_encoded(float s) {
    return s <= 1.0 ? 0.5 * sqrt(max(s, 0.0))
                    : min(1.0, 0.17883277 * log(s - 0.28466892) + 0.55991073);
}

vec3 falsecolor(vec3 s) {
    const vec3 colours[6] = vec3[](vec3(0, 0, 1), vec3(0, 1, 1), vec3(0, 1, 0), vec3(1, 1, 0),
                                   vec3(1, 0, 0), vec3(1, 0, 1));
    float lum = dot(s, vec3(0.2126729, 0.7151522, 0.0721750));
    float level = trunc(log2(lum / 0.18));
    // GLSL leaves % of negative integers undefined; mod() floors.
    int k = int(mod(level, 6.0));
    return colours[clamp(k, 0, 5)];
}

void main() {
    ivec2 last_texel = scene.size - 1;
    ivec2 centre = ivec2(gl_FragCoord.xy);
    vec3 bloom = tap(centre, last_texel) * weights[0];
    for (int i = 1; i < 6; ++i) {
        bloom += tap(centre + ivec2(0, i), last_texel) * weights[i] * ubo.bloom_cliff;
        bloom += tap(centre - ivec2(0, i), last_texel) * weights[i] * ubo.bloom_cliff;
    }
    vec3 s = as_half(texelFetch(shadingTex, centre, 0).rgb + bloom);
    s *= scene.light_factor;
    if (tonemapper == 3) {
        // Hybrid log-gamma yields encoded values: where the surface wants
        // them encoded they go out as they are, rather than through an sRGB
        // decode and encode that cancel out (six powers per pixel on a
        // software rasteriser).
        vec3 h = vec3(hlg_encoded(s.r), hlg_encoded(s.g), hlg_encoded(s.b));
        out_colour = vec4(surface_needs_gamma != 0 ? h : srgb_decode(h), 1.0);
        return;
    }
    vec3 t;
    switch (tonemapper) {
        case 0: t = clamp(s, 0.0, 1.0); break;
        case 2: t = 1.0 - exp(-s); break;
        case 4: t = falsecolor(s); break;
        default: t = s / (s + 1.0); break;
    }
    if (surface_needs_gamma != 0) {
        t = srgb_encode(t);
    }
    out_colour = vec4(t, 1.0);
}
