#version 450
#extension GL_GOOGLE_include_directive : require
// Signed-distance-field text. The atlases hold the distance to the glyph's
// outline in red: 0.5 on the outline, 0 and 1 at `margin` atlas pixels
// outside and inside. The style word brings that margin in tenths of a
// screen pixel, so the distance is known in screen pixels and the edge is
// one pixel wide at every size.

#include "ui_output.glsl"

layout(set = 0, binding = 0) uniform sampler2D font0;
layout(set = 0, binding = 1) uniform sampler2D font1;
layout(set = 0, binding = 2) uniform sampler2D font2;
layout(set = 0, binding = 3) uniform sampler2D font3;

layout(location = 0) in vec2 atlas_coord;
layout(location = 1) flat in uint style;
layout(location = 2) flat in float order;
layout(location = 0) out vec4 out_colour;

// Colour indices of text and outlines, as sRGB. The title is deep orange
// (6) outlined in pale blue (4): 3.4 : 1 in relative luminance between
// glyph and outline, so it reads on the day sky, which sits between the
// two, and at night, where the outline carries it. Text without an outline
// on the sky (1, 3) is light, at least 0.65 in luminance, as is what the
// panel and the chat show on their dark backgrounds (1, 2, 4, 5).
const vec3 palette[8] = vec3[](
    vec3(1.00, 1.00, 1.00),   // 0 white
    vec3(0.88, 0.90, 0.92),   // 1 light grey
    vec3(0.95, 0.36, 0.32),   // 2 red
    vec3(0.98, 0.82, 0.40),   // 3 amber
    vec3(0.62, 0.84, 1.00),   // 4 pale sky blue
    vec3(0.50, 0.95, 0.55),   // 5 green
    vec3(0.70, 0.30, 0.04),   // 6 deep orange
    vec3(0.10, 0.10, 0.12));  // 7 near black

float field(uint font, vec2 at) {
    // Unnormalised coordinates allow explicit level 0 only.
    switch (font) {
        case 0u: return textureLod(font0, at, 0.0).r;
        case 1u: return textureLod(font1, at, 0.0).r;
        case 2u: return textureLod(font2, at, 0.0).r;
        default: return textureLod(font3, at, 0.0).r;
    }
}

// Coverage of the glyph (x) and of glyph plus outline (y) at one point.
vec2 coverage_at(uint font, vec2 at, float margin_px, float outline_px) {
    // Distance from the outline in screen pixels, positive inside.
    float dist = (field(font, at) - 0.5) * 2.0 * margin_px;
    return clamp(vec2(dist, dist + outline_px) + 0.5, 0.0, 1.0);
}

void main() {
    uint font = (style >> 8) & 3u;
    float margin_px = max(float(style >> 24) / 10.0, 0.1);
    bool outlined = (style & 0x10000u) != 0u;
    // The outline stays inside the field's margin, where the distance is
    // still known.
    float outline_px = outlined ? clamp(margin_px * 0.4, 0.75, max(margin_px - 0.5, 0.75)) : 0.0;
    // Four samples over the pixel's footprint in the atlas: small text
    // covers several atlas pixels per screen pixel, and one sample would
    // let thin strokes flicker between pixels.
    vec2 dx = dFdx(atlas_coord) * 0.25;
    vec2 dy = dFdy(atlas_coord) * 0.25;
    vec2 cover = coverage_at(font, atlas_coord - dx - dy, margin_px, outline_px);
    cover += coverage_at(font, atlas_coord + dx - dy, margin_px, outline_px);
    cover += coverage_at(font, atlas_coord - dx + dy, margin_px, outline_px);
    cover += coverage_at(font, atlas_coord + dx + dy, margin_px, outline_px);
    cover *= 0.25;

    vec3 colour = srgb_decode(palette[(style >> 10) & 7u]);
    float coverage = cover.x;
    if (outlined) {
        vec3 outline = srgb_decode(palette[(style >> 13) & 7u]);
        colour = mix(outline, colour, cover.x / max(cover.y, 1e-4));
        coverage = cover.y;
    }
    float alpha = float(style & 0xFFu) / 255.0;
    gl_FragDepth = ui_depth(order);
    out_colour = ui_colour(colour, coverage * alpha);
}
