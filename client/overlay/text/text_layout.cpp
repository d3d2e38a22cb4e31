/*
 * Turns each text element of the UI into glyph quads and one draw per element, entirely on the
 * CPU. layout_text asks the UI for its placements, looks up each placed element, and for a text
 * element walks its UTF-8 text through the element's font atlas, appending six packed vertices per
 * glyph through append_quad. encode_screen_fraction, encode_atlas_coordinate and glyph_style fill
 * the three words of each vertex. Each draw records the vertex run it owns, so draws stay in
 * placement order and their runs never overlap. text_draw_command later turns a non-empty run into
 * a viewport and scissor.
 */
#include "client/overlay/text/text_layout.hpp"

#include <cmath>
#include <variant>

#include "client/ui/utf8.hpp"
#include "common/log.hpp"

namespace qnr::client {
namespace {

constexpr float kFractionMin = -0.21961129f;
constexpr float kFractionMax = 1.2196113f;

// Truncates toward zero inside the range, so 12.9 becomes 12, and anything at or above 65535
// becomes 65535.
std::uint16_t to_u16(float value) {
    // NaN lands on 0 with the rest of what lies below the range.
    if (!(value >= 0.0f)) return 0;
    if (value >= 65535.0f) return 65535;
    return static_cast<std::uint16_t>(value);
}

// Puts high in bits 31-16 and low in bits 15-0: pack(1, 2) is 0x00010002.
std::uint32_t pack(std::uint16_t high, std::uint16_t low) {
    return (static_cast<std::uint32_t>(high) << 16) | low;
}

// A pixel value as a fraction of the viewport size, computed the way the
// vertex positions always have been, through clip space and back.
float fraction_of(float value, float size) {
    // Equal to value / size up to float rounding: 200 of 800 passes through -0.5 in clip space and
    // comes back as 0.25. layout_text only reaches it with a positive size.
    return ((2.0f * value / size - 1.0f) + 1.0f) * 0.5f;
}

// Emits two triangles that share the top-right to bottom-left diagonal. Screen corners become
// fractions of the element's own width and height, not the window's.
void append_quad(std::vector<GlyphVertex>& out, float left, float top, float right, float bottom,
                 float atlas_left, float atlas_top, float atlas_right, float atlas_bottom,
                 float width, float height, std::uint32_t style) {
    const std::uint16_t x0 = encode_screen_fraction(fraction_of(left, width));
    const std::uint16_t y0 = encode_screen_fraction(fraction_of(top, height));
    const std::uint16_t x1 = encode_screen_fraction(fraction_of(right, width));
    const std::uint16_t y1 = encode_screen_fraction(fraction_of(bottom, height));
    const std::uint16_t u0 = encode_atlas_coordinate(atlas_left);
    const std::uint16_t v0 = encode_atlas_coordinate(atlas_top);
    const std::uint16_t u1 = encode_atlas_coordinate(atlas_right);
    const std::uint16_t v1 = encode_atlas_coordinate(atlas_bottom);
    const GlyphVertex top_left{pack(x0, y0), pack(u0, v0), style};
    const GlyphVertex bottom_left{pack(x0, y1), pack(u0, v1), style};
    const GlyphVertex top_right{pack(x1, y0), pack(u1, v0), style};
    const GlyphVertex bottom_right{pack(x1, y1), pack(u1, v1), style};
    // Counter-clockwise on screen, the pipeline's front face.
    out.insert(out.end(), {top_left, bottom_left, top_right, top_right, bottom_left, bottom_right});
}

}  // namespace

std::uint16_t encode_screen_fraction(float fraction) {
    float f = fraction;
    if (!(f >= kFractionMin)) f = kFractionMin;
    if (f > kFractionMax) f = kFractionMax;
    // The clamp bounds land on the ends of the 16-bit range: kFractionMin encodes as about 0 and
    // kFractionMax as 65535, while a fraction of 0 encodes as 10000 and 1 as 55535.
    return to_u16(f * 45535.0f + 10000.0f);
}

std::uint16_t encode_atlas_coordinate(float pixels) {
    // 12.5 atlas pixels encodes as 10125. Anything below -1000 pixels becomes 0, and anything from
    // 5553.5 up saturates at 65535.
    return to_u16(pixels * 10.0f + 10000.0f);
}

std::uint32_t glyph_style(const ui::Text& text, float opacity, float margin, float scale) {
    // Scales the element's alpha by the placement's opacity in 0-255 units: alpha 200 at opacity
    // 0.5 gives 100.
    const float alpha = static_cast<float>(text.alpha) / 255.0f * opacity * 255.0f;
    std::uint32_t style = std::min<std::uint32_t>(to_u16(alpha), 255);
    // Each field is masked to its bit width, so a font above 3 or a colour above 7 wraps instead
    // of spilling into the next field.
    style |= static_cast<std::uint32_t>(text.font & 3u) << 8;
    style |= static_cast<std::uint32_t>(text.colour & 7u) << 10;
    // Without an outline, bits 13-16 stay zero.
    if (text.outline != ui::kNoOutline) {
        style |= static_cast<std::uint32_t>(text.outline & 7u) << 13;
        style |= 1u << 16;
    }
    // The margin in tenths of a screen pixel, capped at 255: an atlas margin of 4 at scale 0.5
    // gives 20. Bits 17-23 are never set.
    style |= std::min<std::uint32_t>(to_u16(margin * scale * 10.0f), 255) << 24;
    return style;
}

std::optional<ElementDraw> text_draw_command(const TextDraw& draw, const VkViewport& full) {
    // An element whose glyphs were all skipped or dropped gets no draw. Unlike
    // placed_element_draw, the viewport keeps the full window's depth range.
    if (draw.vertex_count == 0) return std::nullopt;
    return element_draw(ui::Rect{draw.x, draw.y, draw.width, draw.height}, full.minDepth,
                        full.maxDepth);
}

TextLayout layout_text(ui::Ui& ui, const TextFonts& fonts, float width, float height) {
    TextLayout out;
    std::vector<ui::UiPlacement> placements;
    // The scratch list is new on each call, so this form allocates on every layout.
    layout_text(ui, fonts, width, height, out, placements);
    return out;
}

void layout_text(ui::Ui& ui, const TextFonts& fonts, float width, float height, TextLayout& out,
                 std::vector<ui::UiPlacement>& placements) {
    // Everything in out is rebuilt, and its vectors keep their capacity.
    out.vertices.clear();
    out.draws.clear();
    out.dropped_glyphs = 0;
    // Overwrites placements with this frame's placements for the given window size.
    ui.placements(width, height, placements);
    // Sizes and pen offsets are in the UI's unscaled pixels.
    const float k = ui.scale();
    for (const ui::UiPlacement& placement : placements) {
        auto element = ui.get(placement.id);
        if (!element) continue;
        const auto* text = std::get_if<ui::Text>(&**element);
        if (text == nullptr) continue;

        // The run starts where the previous element's run ended. The count is filled in after the
        // glyph loop.
        TextDraw draw{placement.order,
                      static_cast<std::uint32_t>(out.vertices.size()),
                      0,
                      placement.x,
                      placement.y,
                      placement.width,
                      placement.height};
        const float w = placement.width;
        const float h = placement.height;
        // A window squeezed to nothing, or a font slot that does not exist,
        // shows no text; the element keeps its (empty) draw.
        if (!(w > 0.0f && h > 0.0f) || text->font >= fonts.size()) {
            // Its vertex_count and font stay 0, so text_draw_command yields nothing for it.
            out.draws.push_back(draw);
            continue;
        }
        draw.font = static_cast<std::uint8_t>(text->font);
        const FontAtlas& atlas = fonts[text->font];
        // Scales atlas units to screen pixels: size 16 at UI scale 1.5 with a line height of 32
        // gives s = 0.75.
        const float s = static_cast<float>(text->size) * k / atlas.line_height;
        const float m = atlas.margin * s;
        // The pen starts at a fraction of the element plus an offset in scaled pixels: x_rel 0.5,
        // not from the end, with x_px -10 at scale 1.5 in a 200-pixel-wide element gives 100 - 15
        // = 85.
        float pen_x =
            text->x_rel * w + (text->x_from_end ? w : 0.0f) + static_cast<float>(text->x_px) * k;
        const float pen_y =
            text->y_rel * h + (text->y_from_end ? h : 0.0f) + static_cast<float>(text->y_px) * k;
        const std::uint32_t style = glyph_style(*text, placement.opacity, atlas.margin, s);

        const std::string_view chars = text->text;
        for (std::size_t i = 0; i < chars.size();) {
            char32_t c = 0;
            // A sequence that next_code_point rejects produces no glyph and leaves the pen where
            // it is.
            if (!next_code_point(chars, i, c)) continue;
            const auto found = atlas.map.find(c);
            if (found == atlas.map.end()) {
                QNR_LOG_DEBUG(kTextTarget, "Skipping character {} = \\u{{{:x}}}", encode_utf8(c),
                              static_cast<std::uint32_t>(c));
                continue;
            }
            const CInfo& g = found->second;
            // A glyph takes 6 vertices. Once the cap is hit the vertex count stops growing, so
            // every later glyph is dropped too, though the pen still advances for each one.
            if (out.vertices.size() + 6 > kMaxGlyphVertices) {
                ++out.dropped_glyphs;
                pen_x += g.advance * s;
                continue;
            }
            const Box& b = g.bounds;
            // pen_y + y_offset * s is the glyph's bottom edge. The quad grows by the scaled margin
            // m on every side so the atlas margin around the glyph is drawn as well.
            const float left = pen_x + g.x_offset * s - m;
            const float top = pen_y + g.y_offset * s - b.height * s - m;
            const float right = left + b.width * s + 2.0f * m;
            const float bottom = top + b.height * s + 2.0f * m;
            // The atlas rectangle grows by the unscaled atlas margin to match. Its left and top
            // edges move a further half pixel out, but the right and bottom edges do not.
            append_quad(out.vertices, left, top, right, bottom, b.x - atlas.margin - 0.5f,
                        b.y - atlas.margin - 0.5f, b.x + b.width + atlas.margin,
                        b.y + b.height + atlas.margin, w, h, style);
            pen_x += g.advance * s;
        }
        // This is zero when every character was skipped or dropped.
        draw.vertex_count = static_cast<std::uint32_t>(out.vertices.size()) - draw.first_vertex;
        out.draws.push_back(draw);
    }
    // Gives one warning per layout with the total, rather than one per glyph.
    if (out.dropped_glyphs > 0) {
        QNR_LOG_WARN(kTextTarget,
                     "Text layout left out {} glyphs: the glyph buffer holds {} vertices",
                     out.dropped_glyphs, kMaxGlyphVertices);
    }
}

}  // namespace qnr::client
