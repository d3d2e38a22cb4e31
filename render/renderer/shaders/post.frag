#version 450
#extension GL_GOOGLE_include_directive : require
// The one pass at the window's size: the scene's display values brought to
// it, and the UI layer composited over them. Both images have the
// swapchain's format, so their values are the swapchain's own (linear
// light where it encodes by itself, encoded where it does not), and the UI
// goes over the scene in the space it was blended in.

// Whether the scene is smaller than the window and is scaled up, or has
// its size and is read one texel per fragment (a constant: a software
// rasteriser would run both reads for every pixel if one shader chose).
layout(constant_id = 0) const int scaled_up = 0;

layout(set = 0, binding = 0) uniform sampler2D displayTex;
// Premultiplied: the UI's colours weighted by their coverage, which is the
// alpha.
layout(set = 0, binding = 1) uniform sampler2D uiTex;
#include "scene_area.glsl"

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 out_colour;

void main() {
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec3 scene_colour;
    if (scaled_up == 0) {
        scene_colour = texelFetch(displayTex, pixel, 0).rgb;
    } else {
        // Scaled up with bilinear filtering; the sample point stays half a
        // texel inside the scene's area, so no texel beyond it is blended in.
        vec2 area = vec2(scene.size);
        vec2 p = clamp(uv * area, vec2(0.5), area - 0.5);
        scene_colour = textureLod(displayTex, p / vec2(textureSize(displayTex, 0)), 0.0).rgb;
    }
    vec4 ui = texelFetch(uiTex, pixel, 0);
    out_colour = vec4(ui.rgb + scene_colour * (1.0 - ui.a), 1.0);
}
