/*
 * Checks how the text layout turns UI texts into glyph quads: screen positions packed as 16-bit
 * fractions of the viewport, atlas coordinates in tenths of a pixel, and a style word carrying
 * alpha, font, colour, outline and the scaled field margin. Each text yields one TextDraw with its
 * order, vertex range and viewport, even when it draws nothing. The fixture's fonts know only 'a'
 * (box 8 by 12, x offset 1, advance 10, y offset 2, line height 20), so other characters take the
 * skip-and-log path, and long runs of 'a' fill the shared vertex buffer.
 */
#include "client/overlay/text/text_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/log.hpp"
#include "tests/client/ui_fixture.hpp"

namespace qnr::client {
namespace {

using qnr::test::small_fonts;

// The test font with a field margin, as real atlases have one.
TextFonts margin_fonts(float margin) {
    TextFonts fonts = small_fonts();
    for (auto& f : fonts) f.margin = margin;
    return fonts;
}

ui::Text text(std::string s, std::uint8_t size = 20) {
    ui::Text t;
    t.text = std::move(s);
    t.size = size;
    t.colour = 1;
    t.font = 1;
    return t;
}

// position and atlas carry x in the high half and y in the low half.
std::uint16_t high(std::uint32_t word) {
    return static_cast<std::uint16_t>(word >> 16);
}
std::uint16_t low(std::uint32_t word) {
    return static_cast<std::uint16_t>(word & 0xFFFF);
}

// The encoding is 10000 + fraction * 45535, truncated and clamped to 0..65535: 0.5 gives 32767.5,
// kept as 32767, and the ends are reached at about -0.2196 and 1.2196. NaN and minus infinity land
// on 0.
TEST(GlyphVertex, ScreenFractionsAreClampedToAFifthBeyondTheViewport) {
    const struct {
        float fraction;
        std::uint16_t encoded;
    } cases[] = {
        {0.0f, 10000},     {1.0f, 55535},      {0.5f, 32767},
        {-0.21961129f, 0}, {-0.5f, 0},         {1.2196113f, 65535},
        {3.0f, 65535},     {std::nanf(""), 0}, {-std::numeric_limits<float>::infinity(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode_screen_fraction(c.fraction), c.encoded) << c.fraction;
    }
}

// The encoding is 10000 + 10 * pixels, truncated and clamped: 12.34 gives 10123.4, kept as 10123,
// and -1000 and 5553.5 are the two ends.
TEST(GlyphVertex, AtlasCoordinatesAreTenthsOfAPixelFromMinus1000) {
    const struct {
        float pixels;
        std::uint16_t encoded;
    } cases[] = {
        {0.0f, 10000},    {12.34f, 10123}, {-0.5f, 9995},    {-1000.0f, 0},
        {5553.5f, 65535}, {-3000.0f, 0},   {9000.0f, 65535},
    };
    for (const auto& c : cases) EXPECT_EQ(encode_atlas_coordinate(c.pixels), c.encoded) << c.pixels;
}

TEST(GlyphVertex, StyleWordCarriesEveryField) {
    auto styled = [](std::uint8_t alpha, std::uint8_t font, std::uint8_t colour,
                     std::uint8_t outline) {
        ui::Text t = text("x");
        t.alpha = alpha;
        t.font = font;
        t.colour = colour;
        t.outline = outline;
        return t;
    };
    // Bits 0 to 7 hold alpha times opacity, truncated (192 * 192 / 255 = 144.6 gives 144); bits 8
    // to 9 hold the font, 10 to 12 the colour, and 13 to 15 the outline with bit 16 set, except
    // that outline 8 sets neither; bits 24 to 31 hold ten times margin times scale, clamped at 255
    // (30 * 1 * 10 = 300 gives 255).
    const struct {
        ui::Text text;
        float opacity, margin, scale;
        std::uint32_t style;
    } cases[] = {
        // A Text's placement opacity is its own alpha, so alpha counts twice.
        {styled(128, 0, 0, 8), 128.0f / 255.0f, 0.0f, 1.0f, 64},
        {styled(255, 0, 0, 8), 1.0f, 0.0f, 1.0f, 255},
        {styled(255, 3, 0, 8), 1.0f, 0.0f, 1.0f, 255 | 3u << 8},
        {styled(0, 0, 7, 8), 0.0f, 0.0f, 1.0f, 7u << 10},
        {styled(0, 0, 0, 4), 0.0f, 0.0f, 1.0f, 4u << 13 | 1u << 16},
        {styled(0, 0, 0, 0), 0.0f, 0.0f, 1.0f, 1u << 16},
        {styled(0, 0, 0, 8), 0.0f, 6.0f, 0.5f, 30u << 24},
        {styled(0, 0, 0, 8), 0.0f, 30.0f, 1.0f, 255u << 24},
        {styled(192, 2, 6, 4), 192.0f / 255.0f, 6.0f, 0.25f,
         144 | 2u << 8 | 6u << 10 | 4u << 13 | 1u << 16 | 15u << 24},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(glyph_style(c.text, c.opacity, c.margin, c.scale), c.style)
            << std::hex << c.style;
    }
}

class TextLayoutTest : public ::testing::Test {
  protected:
    ui::Ui ui{small_fonts()};
    // Line height 20 and margin 2: a text of size 20 has scale 1.
    TextFonts fonts = margin_fonts(2.0f);
};

TEST_F(TextLayoutTest, GlyphQuadsPairScreenAndAtlasCorners) {
    ui::Text t = text("a", 20);
    t.x_px = 10;
    t.y_px = 30;
    const auto id = ui.add(t, std::nullopt);
    // The 200 x 100 viewport turns pixels into fractions: x = 9 is 0.045, encoded as 10000 + 0.045
    // * 45535 = 12049.
    const TextLayout layout = layout_text(ui, fonts, 200.0f, 100.0f);

    ASSERT_EQ(layout.draws.size(), 1u);
    // Order 1, vertices 0 to 6, over the whole 200 x 100 viewport.
    EXPECT_EQ(layout.draws[0], (TextDraw{1, 0, 6, 0.0f, 0.0f, 200.0f, 100.0f, 1}));
    ASSERT_EQ(layout.vertices.size(), 6u);
    // 'a': box (0, 0, 8, 12), x offset 1, y offset 2. The quad spans
    // x 9..21, y 18..34 in pixels; the atlas -2.5..10, -2.5..14.
    const std::uint16_t left = 12049, right = 14781, top = 18196, bottom = 25481;
    const std::uint16_t a_left = 9975, a_right = 10100, a_top = 9975, a_bottom = 10140;
    // Two triangles per glyph: top-left, bottom-left, top-right, then top-right, bottom-left,
    // bottom-right.
    const std::pair<std::uint16_t, std::uint16_t> corners[6][2] = {
        {{left, top}, {a_left, a_top}},       {{left, bottom}, {a_left, a_bottom}},
        {{right, top}, {a_right, a_top}},     {{right, top}, {a_right, a_top}},
        {{left, bottom}, {a_left, a_bottom}}, {{right, bottom}, {a_right, a_bottom}},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        const GlyphVertex& v = layout.vertices[i];
        EXPECT_EQ(high(v.position), corners[i][0].first) << i;
        EXPECT_EQ(low(v.position), corners[i][0].second) << i;
        EXPECT_EQ(high(v.atlas), corners[i][1].first) << i;
        EXPECT_EQ(low(v.atlas), corners[i][1].second) << i;
        EXPECT_EQ(v.style, glyph_style(t, 1.0f, 2.0f, 1.0f));
    }
    ASSERT_TRUE(id);
}

TEST_F(TextLayoutTest, MissingCharacterLeavesThePenAndLogsOnce) {
    ui.add(text("a\xE2\x98\x83"
                "a"),
           std::nullopt);  // a, snowman, a
    std::vector<std::string> lines;
    TextLayout layout;
    {
        qnr::log::ScopedCapture capture([&](const qnr::log::Record& r) {
            if (r.target == kTextTarget && r.level == qnr::log::Level::Debug) {
                lines.emplace_back(r.message);
            }
        });
        layout = layout_text(ui, fonts, 200.0f, 100.0f);
    }
    // Only the two 'a' glyphs make vertices, six each.
    ASSERT_EQ(layout.vertices.size(), 12u);
    EXPECT_EQ(lines, std::vector<std::string>{"Skipping character \xE2\x98\x83 = \\u{2603}"});
    // The second 'a' starts one advance (10 px) after the first: the
    // snowman moved nothing.
    const float first = high(layout.vertices[0].position);
    const float second = high(layout.vertices[6].position);
    // Dividing by 45535 and multiplying by the 200-pixel width turns the encoded gap back into
    // pixels; 10 px is about 2277 steps.
    EXPECT_NEAR((second - first) / 45535.0f * 200.0f, 10.0f, 0.01f);
}

TEST_F(TextLayoutTest, EmptyTextHasADrawThatIsNotRecorded) {
    ui.add(text(""), std::nullopt);
    ui.add(text("\xE2\x98\x83"), std::nullopt);  // only unknown characters
    ui.add(text("a"), std::nullopt);
    const TextLayout layout = layout_text(ui, fonts, 200.0f, 100.0f);
    // Every text gets a draw, even one that yields no glyph.
    ASSERT_EQ(layout.draws.size(), 3u);
    EXPECT_EQ(layout.draws[0].vertex_count, 0u);
    EXPECT_EQ(layout.draws[1].vertex_count, 0u);
    EXPECT_EQ(layout.draws[2].first_vertex, 0u);
    EXPECT_EQ(layout.draws[2].vertex_count, 6u);

    const VkViewport full{0, 0, 200, 100, 1.0f, 0.0f};
    // A draw with no vertices gives no command.
    EXPECT_FALSE(text_draw_command(layout.draws[0], full));
    EXPECT_FALSE(text_draw_command(layout.draws[1], full));
    const auto drawn = text_draw_command(layout.draws[2], full);
    ASSERT_TRUE(drawn);
    // Text keeps the full window's depth range; its depth is pushed.
    EXPECT_EQ(drawn->viewport.minDepth, 1.0f);
    EXPECT_EQ(drawn->viewport.maxDepth, 0.0f);
}

TEST_F(TextLayoutTest, PenMeasuredFromTheEnd) {
    ui::Text t = text("a");
    t.x_rel = 0.0f;
    t.x_px = -100;
    t.x_from_end = true;
    t.y_px = -5;
    t.y_from_end = true;
    ui.add(t, std::nullopt);
    const TextLayout layout = layout_text(ui, fonts, 400.0f, 100.0f);
    ASSERT_EQ(layout.vertices.size(), 6u);
    // The pen is at (300, 95). Left edge = pen + x offset 1 - margin 2 =
    // 299 of 400; bottom edge = pen + y offset 2 + margin 2 = 99 of 100.
    EXPECT_EQ(high(layout.vertices[0].position), 44037);
    EXPECT_EQ(low(layout.vertices[1].position), 55079);
}

TEST_F(TextLayoutTest, GlyphFarLeftOfTheViewportIsSqueezedAtTheLimit) {
    ui::Text t = text("a");
    t.x_px = -100;
    ui.add(t, std::nullopt);
    const TextLayout layout = layout_text(ui, fonts, 200.0f, 100.0f);
    ASSERT_EQ(layout.vertices.size(), 6u);
    // Left at -101 px (-0.505) clamps to the limit; the right edge at -89
    // (-0.445) too: the quad is squeezed, not moved.
    EXPECT_EQ(high(layout.vertices[0].position), 0);
    EXPECT_EQ(high(layout.vertices[2].position), 0);
}

TEST_F(TextLayoutTest, GlyphsBeyondTheBufferAreDroppedWithOneWarning) {
    ui.add(text(std::string(5001, 'a')), std::nullopt);
    ui.add(text("aaa"), std::nullopt);
    std::vector<std::string> warnings;
    TextLayout layout;
    {
        qnr::log::ScopedCapture capture([&](const qnr::log::Record& r) {
            if (r.target == kTextTarget && r.level == qnr::log::Level::Warn) {
                warnings.emplace_back(r.message);
            }
        });
        layout = layout_text(ui, fonts, 200.0f, 100.0f);
    }
    // 5000 glyphs of six vertices fill the buffer exactly, so kMaxGlyphVertices is 30000; the
    // 5001st 'a' and all three of the next text are dropped, counted as 4, with a single warning
    // for the whole layout.
    EXPECT_EQ(layout.vertices.size(), kMaxGlyphVertices);
    EXPECT_EQ(layout.dropped_glyphs, 4u);
    ASSERT_EQ(layout.draws.size(), 2u);
    EXPECT_EQ(layout.draws[0].vertex_count, kMaxGlyphVertices);
    // The second text keeps its draw, with no vertices.
    EXPECT_EQ(layout.draws[1].vertex_count, 0u);
    EXPECT_EQ(warnings.size(), 1u);

    // Exactly full is not an overflow.
    ui::Ui exact{small_fonts()};
    exact.add(text(std::string(5000, 'a')), std::nullopt);
    const TextLayout full = layout_text(exact, fonts, 200.0f, 100.0f);
    EXPECT_EQ(full.vertices.size(), kMaxGlyphVertices);
    EXPECT_EQ(full.dropped_glyphs, 0u);
}

TEST_F(TextLayoutTest, TextInAWindowUsesTheWindowsViewportAndIsNearerThanIt) {
    ui::Window w;
    w.rect = {ui::StartLength{{0.0f, 20, false}, {0.0f, 100}},
              ui::StartLength{{0.0f, 10, false}, {0.0f, 50}}};
    const auto window = ui.add(w, std::nullopt);
    ui::Text t = text("a");
    t.alpha = 128;
    ui.add(t, window);
    ui.add(text("a"), std::nullopt);  // a later root
    const TextLayout layout = layout_text(ui, fonts, 200.0f, 100.0f);
    ASSERT_EQ(layout.draws.size(), 2u);
    // The text inside the window takes the window's pixel rectangle, (20, 10) sized 100 x 50, and
    // order 2; the later root follows at order 3.
    EXPECT_EQ(layout.draws[0], (TextDraw{2, 0, 6, 20.0f, 10.0f, 100.0f, 50.0f, 1}));
    EXPECT_EQ(layout.draws[1].order, 3u);
    // Alpha 128 at opacity 128 / 255 gives 128 * 128 / 255 = 64.25, truncated to 64.
    EXPECT_EQ(layout.vertices[0].style & 0xFF, 64u);
}

TEST_F(TextLayoutTest, AtTwiceTheScaleTwiceTheWindowHasTheSameFractions) {
    // Pen offsets, sizes and the field margin grow with the scale; as
    // fractions of a viewport twice the size the glyphs stay where they were.
    ui::Ui scaled{qnr::test::small_fonts()};
    for (ui::Ui* u : {&ui, &scaled}) {
        ui::Text t = text("aa", 16);
        t.x_px = 7;
        t.y_px = -9;
        t.y_from_end = true;
        u->add(t, std::nullopt);
    }
    // Size 16 on line height 20 is glyph scale 0.8, which the UI scale doubles to 1.6.
    scaled.set_scale(2.0f);
    const TextLayout one = layout_text(ui, fonts, 320.0f, 180.0f);
    const TextLayout two = layout_text(scaled, fonts, 640.0f, 360.0f);
    ASSERT_EQ(one.vertices.size(), 12u);
    ASSERT_EQ(two.vertices.size(), one.vertices.size());
    for (std::size_t i = 0; i < one.vertices.size(); ++i) {
        // Every pixel quantity doubles along with the viewport, so the encoded fractions match bit
        // for bit.
        EXPECT_EQ(two.vertices[i].position, one.vertices[i].position) << i;
        EXPECT_EQ(two.vertices[i].atlas, one.vertices[i].atlas) << i;
    }
    // Margin 2 at glyph scale 0.8, then 1.6: 16 and 32 tenths of a pixel.
    EXPECT_EQ(one.vertices[0].style >> 24, 16u);
    EXPECT_EQ(two.vertices[0].style >> 24, 32u);
    // Two glyphs give twelve vertices, drawn over the whole doubled viewport.
    EXPECT_EQ(two.draws[0], (TextDraw{1, 0, 12, 0.0f, 0.0f, 640.0f, 360.0f, 1}));
}

}  // namespace
}  // namespace qnr::client
