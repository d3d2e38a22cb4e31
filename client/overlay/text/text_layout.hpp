#pragma once
// Text laid out on the CPU: every text element of the UI becomes one line of
// glyph quads in packed 12-byte vertices, and one draw with the element's
// viewport and depth order. Nothing here touches the GPU.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "client/data/font_atlas.hpp"
#include "client/overlay/ui_draw.hpp"
#include "client/ui/ui.hpp"

namespace qnr::client {

inline constexpr std::string_view kTextTarget = "qnr_client::graphics::text";

// Three words, read by the vertex shader as three unsigned integers:
//   position: x in bits 31-16, y in bits 15-0 (fractions of the viewport)
//   atlas:    x in bits 31-16, y in bits 15-0 (tenths of an atlas pixel)
//   style:    alpha 7-0, font 9-8, colour 12-10, outline colour 15-13,
//             outline present 16, margin in tenths of a screen pixel 31-24
struct GlyphVertex {
    std::uint32_t position = 0;
    std::uint32_t atlas = 0;
    std::uint32_t style = 0;
    bool operator==(const GlyphVertex&) const = default;
};
static_assert(sizeof(GlyphVertex) == 12);

// The vertex buffer's size: 5000 glyphs. A layout never holds more.
inline constexpr std::size_t kMaxGlyphVertices = 30000;

// A fraction of the viewport, clamped so that a glyph may stick out of its
// window by about a fifth of the window's size.
std::uint16_t encode_screen_fraction(float fraction);
// An atlas coordinate in pixels, in tenths of a pixel from -1000.
std::uint16_t encode_atlas_coordinate(float pixels);
// The style word of every glyph of a text element drawn at `opacity`, whose
// font has the given atlas margin and scale.
std::uint32_t glyph_style(const ui::Text& text, float opacity, float margin, float scale);

// One text element's draw: a run of vertices and the viewport they are
// placed in.
struct TextDraw {
    std::uint64_t order = 0;
    std::uint32_t first_vertex = 0;
    std::uint32_t vertex_count = 0;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    // The font of all its glyphs.
    std::uint8_t font = 0;
    bool operator==(const TextDraw&) const = default;
};

struct TextLayout {
    std::vector<GlyphVertex> vertices;
    std::vector<TextDraw> draws;
    // Glyphs that did not fit in kMaxGlyphVertices and were left out.
    std::size_t dropped_glyphs = 0;
};

// How a draw is recorded: with its rectangle and the full window's depth
// range, pushing text_depth(order). None when there is nothing to draw.
std::optional<ElementDraw> text_draw_command(const TextDraw& draw, const VkViewport& full);

using TextFonts = std::array<FontAtlas, 4>;

// Lays out every text element of the UI for a window of width x height, in
// placement order. Characters missing from their font are skipped (one debug
// line each) and do not move the pen; glyphs beyond the vertex cap are
// dropped with one warning per layout.
TextLayout layout_text(ui::Ui& ui, const TextFonts& fonts, float width, float height);
// The same, written over out and placements (scratch), whose storage is
// reused: a layout on the graphics thread allocates nothing once they have
// grown to the largest layout so far.
void layout_text(ui::Ui& ui, const TextFonts& fonts, float width, float height, TextLayout& out,
                 std::vector<ui::UiPlacement>& placements);

}  // namespace qnr::client
