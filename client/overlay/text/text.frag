#version 450
#extension GL_GOOGLE_include_directive : require
// Signed-distance-field text. The atlases hold the distance to the glyph's
// outline in red: 0.5 on the outline, 0 and 1 at `margin` atlas pixels
// outside and inside. The style word brings that margin in tenths of a
// screen pixel, so the distance is known in screen pixels and the edge is
// one pixel wide at every size.

#include "ui_output.glsl"

// The font this pipeline draws; every glyph of a draw has the same one.
layout(constant_id = 2) const uint font = 0;

layout(set = 0, binding = 0) uniform sampler2D font0;
layout(set = 0, binding = 1) uniform sampler2D font1;
layout(set = 0, binding = 2) uniform sampler2D font2;
layout(set = 0, binding = 3) uniform sampler2D font3;

layout(location = 0) in vec2 atlas_coord;
layout(location = 1) flat in uint style;
layout(location = 2) flat in float order;
layout(location = 3) flat in vec3 fill;
layout(location = 4) flat in vec3 outline;
layout(location = 0) out vec4 out_colour;

// The field at four points, in the pipeline's font (a constant, so only its
// case is compiled).
vec4 fields(vec2 a, vec2 b, vec2 c, vec2 d) {
    // Unnormalised coordinates allow explicit level 0 only.
    switch (font) {
        case 0u:
            return vec4(textureLod(font0, a, 0.0).r, textureLod(font0, b, 0.0).r,
                        textureLod(font0, c, 0.0).r, textureLod(font0, d, 0.0).r);
        case 1u:
            return vec4(textureLod(font1, a, 0.0).r, textureLod(font1, b, 0.0).r,
                        textureLod(font1, c, 0.0).r, textureLod(font1, d, 0.0).r);
        case 2u:
            return vec4(textureLod(font2, a, 0.0).r, textureLod(font2, b, 0.0).r,
                        textureLod(font2, c, 0.0).r, textureLod(font2, d, 0.0).r);
        default:
            return vec4(textureLod(font3, a, 0.0).r, textureLod(font3, b, 0.0).r,
                        textureLod(font3, c, 0.0).r, textureLod(font3, d, 0.0).r);
    }
}

// Coverage of the glyph (x) and of glyph plus outline (y) from one field
// value.
vec2 coverage_of(float field, float margin_px, float outline_px) {
    // Distance from the outline in screen pixels, positive inside.
    float dist = (field - 0.5) * 2.0 * margin_px;
    return clamp(vec2(dist, dist + outline_px) + 0.5, 0.0, 1.0);
}

void main() {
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
    vec4 field = fields(atlas_coord - dx - dy, atlas_coord + dx - dy,
                        atlas_coord - dx + dy, atlas_coord + dx + dy);
    vec2 cover = coverage_of(field.x, margin_px, outline_px);
    cover += coverage_of(field.y, margin_px, outline_px);
    cover += coverage_of(field.z, margin_px, outline_px);
    cover += coverage_of(field.w, margin_px, outline_px);
    cover *= 0.25;

    vec3 colour = fill;
    float coverage = cover.x;
    if (outlined) {
        colour = mix(outline, colour, cover.x / max(cover.y, 1e-4));
        coverage = cover.y;
    }
    float alpha = float(style & 0xFFu) / 255.0;
    gl_FragDepth = ui_depth(order);
    out_colour = ui_colour(colour, coverage * alpha);
}
