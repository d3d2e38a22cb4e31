#version 450
#extension GL_GOOGLE_include_directive : require
// Scene-referred colour to display values: the chosen tonemapper, then sRGB
// encoding where the swapchain does not encode by itself.

layout(constant_id = 0) const int surface_needs_gamma = 0;
// The tonemapper of the settings, which hold it for the process: as a
// constant, a software rasteriser runs only its own case instead of every
// case of a switch on the parameter block (the block's copy of it is the
// same value).
layout(constant_id = 1) const int tonemapper = 3;
// Whether the scene is smaller than the targets and is scaled up, or has
// their size and is read one texel per fragment (a constant for the same
// reason).
layout(constant_id = 2) const int scaled_up = 0;

layout(set = 0, binding = 0) uniform sampler2D shadingTex;
#include "render_params.glsl"
#include "scene_area.glsl"

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 out_colour;

#include "srgb.glsl"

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
    vec3 s;
    if (scaled_up == 0) {
        // The scene has the frame's size: one texel per fragment.
        s = texelFetch(shadingTex, ivec2(gl_FragCoord.xy), 0).rgb;
    } else {
        // Scaled up with bilinear filtering; the sample point stays half a
        // texel inside the scene's area, so no texel beyond it is blended in.
        vec2 area = vec2(scene.size);
        vec2 p = clamp(uv * area, vec2(0.5), area - 0.5);
        s = textureLod(shadingTex, p / vec2(textureSize(shadingTex, 0)), 0.0).rgb;
    }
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
