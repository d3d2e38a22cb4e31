/*
 * Builds a signed-distance-field font atlas for one font source. FreeType, with its SDF renderer's
 * spread set to kFontSpread, renders each character of atlas_characters that the font has at
 * kFontPixelSize. The fields are shelf-packed in character order into a texture 1024 pixels wide,
 * and each character gets a FontAtlas record with the glyph's box inside its field, its offsets
 * and its advance. render_specimen reads such an atlas back and draws a line of text by bilinear
 * sampling of the red channel. The library and the face are held in unique_ptrs with FreeType
 * deleters, so each failure return after their creation releases them.
 */
#include "tools/assetgen/font_atlas_gen.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

namespace qnr::assetgen {
namespace {

// Fixed texture width; packing starts a new shelf when a field would cross it, and the texture
// height follows from where packing ends.
constexpr int kAtlasWidth = 1024;
constexpr int kGap = 2;  // blank pixels between neighbouring glyph fields

// FT_Error_String can return null when FreeType is built without error strings, so the numeric
// code is the fallback.
std::string ft_text(FT_Error e) {
    const char* s = FT_Error_String(e);
    return s ? s : "FreeType error " + std::to_string(e);
}

struct LibraryDeleter {
    void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// One rendered glyph, held until packing. A width of 0 marks a glyph without an outline, such as
// space, which has no pixels and is placed on the shared blank cell.
struct Bitmap {
    char32_t ch = 0;
    int width = 0, height = 0;  // the whole field, margins included
    std::vector<std::uint8_t> pixels;
    float left = 0, top = 0, advance = 0;  // FreeType's bitmap_left, bitmap_top, advance
};

}  // namespace

// The list is built on first call and kept for the life of the program, so callers may hold the
// returned reference.
const std::vector<FontSource>& font_sources() {
    static const std::vector<FontSource> sources = {
        {"Gudea-Regular", "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf",
         "fonts-open-sans", "Apache-2.0"},
        {"Inconsolata-Regular", "/usr/share/fonts/truetype/inconsolata/Inconsolata.otf",
         "fonts-inconsolata", "SIL OFL 1.0"},
        {"NotoSerif-LightItalic",
         "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf", "fonts-liberation2",
         "SIL OFL 1.1"},
        {"Planewalker3", "/usr/share/fonts/truetype/klaudia-berenika/Klaudia.ttf",
         "fonts-klaudia-berenika", "SIL OFL 1.1"},
    };
    return sources;
}

// The result is 95 ASCII, 96 Latin-1 and 9 extra characters, 200 in all. Packing follows this
// order, so reordering it moves every glyph in the texture.
std::vector<char32_t> atlas_characters() {
    std::vector<char32_t> out;
    for (char32_t c = 0x20; c <= 0x7E; ++c) out.push_back(c);
    for (char32_t c = 0xA0; c <= 0xFF; ++c) out.push_back(c);
    for (char32_t c : {U'–', U'—', U'‘', U'’', U'“', U'”', U'•', U'…', U'€'}) out.push_back(c);
    return out;
}

Result<GeneratedFont> make_font_atlas(const FontSource& source) {
    // The file is checked before FreeType is involved, so a missing font fails with the package to
    // install rather than a FreeType error.
    if (!std::filesystem::exists(source.path)) {
        return fail("font for " + source.slot_name + " not found at " + source.path +
                    "; install the Debian package " + source.package);
    }
    FT_Library raw_lib = nullptr;
    if (FT_Error e = FT_Init_FreeType(&raw_lib)) return fail("FreeType: " + ft_text(e));
    std::unique_ptr<FT_LibraryRec_, LibraryDeleter> lib(raw_lib);
    // The spread is a property of the library's sdf module and must be set before any glyph is
    // rendered. It is how far the field reaches past the outline, and the packing and glyph
    // records below assume this same value as the margin.
    FT_Int spread = kFontSpread;
    if (FT_Error e = FT_Property_Set(lib.get(), "sdf", "spread", &spread)) {
        return fail("FreeType cannot set the SDF spread: " + ft_text(e));
    }
    FT_Face raw_face = nullptr;
    if (FT_Error e = FT_New_Face(lib.get(), source.path.c_str(), 0, &raw_face)) {
        return fail("cannot open font " + source.path + ": " + ft_text(e));
    }
    std::unique_ptr<FT_FaceRec_, FaceDeleter> face(raw_face);
    if (FT_Error e = FT_Set_Pixel_Sizes(face.get(), 0, kFontPixelSize)) {
        return fail("cannot size font " + source.path + ": " + ft_text(e));
    }

    std::vector<Bitmap> glyphs;
    for (char32_t ch : atlas_characters()) {
        // A missing character gets no record, so the client's map simply lacks it.
        if (FT_Get_Char_Index(face.get(), ch) == 0) continue;  // the font lacks it
        // FT_LOAD_NO_BITMAP makes FreeType load the outline even where the font has embedded
        // bitmaps, since only an outline can be rendered as a distance field.
        if (FT_Error e = FT_Load_Char(face.get(), ch, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP)) {
            return fail("cannot load glyph U+" + std::to_string(static_cast<unsigned>(ch)) +
                        " of " + source.path + ": " + ft_text(e));
        }
        FT_GlyphSlot slot = face->glyph;
        Bitmap b;
        b.ch = ch;
        // Advances are 26.6 fixed point: for example, 1344 / 64 gives 21 pixels.
        b.advance = static_cast<float>(slot->advance.x) / 64.0f;
        // Blank glyphs (space) have no outline to render.
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0) {
            if (FT_Error e = FT_Render_Glyph(slot, FT_RENDER_MODE_SDF)) {
                return fail("cannot render glyph of " + source.path + ": " + ft_text(e));
            }
            const FT_Bitmap& bm = slot->bitmap;
            b.width = static_cast<int>(bm.width);
            b.height = static_cast<int>(bm.rows);
            b.left = static_cast<float>(slot->bitmap_left);
            b.top = static_cast<float>(slot->bitmap_top);
            // Rows are copied one at a time because FreeType's pitch, the byte step between rows,
            // need not equal the width; the copy packs them tightly.
            b.pixels.resize(static_cast<std::size_t>(b.width) * b.height);
            for (int y = 0; y < b.height; ++y) {
                std::memcpy(&b.pixels[static_cast<std::size_t>(y) * b.width],
                            bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch,
                            static_cast<std::size_t>(b.width));
            }
        }
        glyphs.push_back(std::move(b));
    }
    // These four characters are required: a font that lacks any of them fails the whole atlas
    // rather than producing a sparse one.
    for (char32_t must : {U'A', U'a', U'0', U'°'}) {
        if (std::none_of(glyphs.begin(), glyphs.end(),
                         [&](const Bitmap& b) { return b.ch == must; })) {
            return fail("font " + source.path + " lacks basic characters");
        }
    }

    // Shelf packing in character order: simple, and the same on every run.
    // A blank cell at the origin serves glyphs without an outline, so their
    // quads sample nothing but "outside".
    const int blank = 2 * kFontSpread + 2;
    // With a spread of 6, the blank cell is 14 pixels square at the origin. The first field starts
    // at x = 16, and the first shelf is at least as tall as the blank cell.
    int x = blank + kGap, y = 0, shelf = blank;
    struct Place {
        int x, y;
    };
    std::vector<Place> places(glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const Bitmap& b = glyphs[i];
        // All glyphs without a field share the blank cell, so they take no space in the texture.
        if (b.width == 0) {
            places[i] = {0, 0};
            continue;
        }
        // Example: with x = 1000 and a field 30 wide, 1030 > 1024, so the field starts at x = 0 on
        // a new shelf. That shelf lies below the tallest field of the last shelf plus the gap.
        if (x + b.width > kAtlasWidth) {
            x = 0;
            y += shelf + kGap;
            shelf = 0;
        }
        places[i] = {x, y};
        x += b.width + kGap;
        shelf = std::max(shelf, b.height);
    }
    // The height is rounded up to a multiple of 4: a last shelf ending at 301 gives 304.
    const int height = (y + shelf + 3) / 4 * 4;

    GeneratedFont out;
    out.texture = Image(kAtlasWidth, height);
    // Red 0 is as far outside as the field goes, so the gaps and the blank cell read as empty
    // space.
    for (auto& p : out.texture.pixels) p = Rgba8{0, 0, 0, 255};
    qnr::client::FontAtlas& atlas = out.atlas;
    atlas.font_name = std::string(face->family_name ? face->family_name : "") + " " +
                      (face->style_name ? face->style_name : "");
    // The size metrics are also 26.6 fixed point.
    atlas.line_height = static_cast<float>(face->size->metrics.height) / 64.0f;
    // The float 42.0f is stored as its four raw bytes in the host's byte order.
    atlas.fontsize = std::bit_cast<std::array<std::uint8_t, 4>>(static_cast<float>(kFontPixelSize));
    atlas.margin = static_cast<float>(kFontSpread);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const Bitmap& b = glyphs[i];
        for (int gy = 0; gy < b.height; ++gy) {
            for (int gx = 0; gx < b.width; ++gx) {
                std::uint8_t v = b.pixels[static_cast<std::size_t>(gy) * b.width + gx];
                out.texture.at(places[i].x + gx, places[i].y + gy) = Rgba8{v, v, v, 255};
            }
        }
        // The record's box is the glyph itself; the field's margins lie
        // around it, `margin` pixels on each side.
        qnr::client::CInfo info;
        // Example: a 30 x 40 field with a spread of 6 gives an 18 x 28 glyph box that starts 6
        // pixels into the field. bitmap_left is the field's left edge from the pen, so adding the
        // spread gives the box's edge. y_offset is the part of the box below the baseline: a top
        // of 34 gives inner_top 28, and 28 - 28 = 0, so the glyph sits on the baseline.
        if (b.width > 0) {
            const float inner_w = static_cast<float>(b.width - 2 * kFontSpread);
            const float inner_h = static_cast<float>(b.height - 2 * kFontSpread);
            const float inner_top = b.top - kFontSpread;  // above the baseline
            info.bounds = {static_cast<float>(places[i].x + kFontSpread),
                           static_cast<float>(places[i].y + kFontSpread), inner_w, inner_h};
            info.x_offset = b.left + kFontSpread;
            info.y_offset = inner_h - inner_top;
        } else {
            // A zero-size box at (7, 7): with the 6-pixel margin on each side, its quad samples
            // only pixels 1 to 13, inside the blank cell.
            info.bounds = {static_cast<float>(kFontSpread + 1), static_cast<float>(kFontSpread + 1),
                           0, 0};
        }
        info.advance = b.advance;
        atlas.map.emplace(b.ch, info);
    }
    return out;
}

// s converts atlas pixels to output pixels so that one line height becomes size; m is the margin
// at that scale.
Image render_specimen(const GeneratedFont& font, const Image& tex, const std::u32string& text,
                      float size, int width, int height) {
    Image out(width, height);
    for (auto& p : out.pixels) p = Rgba8{24, 28, 36, 255};
    const auto& atlas = font.atlas;
    const float s = size / atlas.line_height;
    const float m = atlas.margin * s;
    // Bilinear sampling with texel centres at half-integers; coordinates past the edges are
    // clamped to the border texels.
    auto sample = [&](float ax, float ay) {
        ax -= 0.5f, ay -= 0.5f;
        int x0 = static_cast<int>(std::floor(ax)), y0 = static_cast<int>(std::floor(ay));
        float fx = ax - x0, fy = ay - y0;
        auto at = [&](int x, int y) {
            x = std::clamp(x, 0, tex.width - 1);
            y = std::clamp(y, 0, tex.height - 1);
            return tex.at(x, y).r / 255.0f;
        };
        return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
               (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
    };
    // The pen starts 8 pixels from the left edge, on a baseline at 70% of the height.
    float pen_x = 8, pen_y = static_cast<float>(height) * 0.7f;
    for (char32_t c : text) {
        auto it = atlas.map.find(c);
        if (it == atlas.map.end()) continue;
        const auto& g = it->second;
        const float left = pen_x + g.x_offset * s - m;
        // The glyph box's bottom lies y_offset below the baseline and its top lies one box height
        // above that; the margin is then added around it.
        const float top = pen_y + g.y_offset * s - g.bounds.height * s - m;
        const float w = g.bounds.width * s + 2 * m, h = g.bounds.height * s + 2 * m;
        // The field's size in atlas pixels; u and v spread the whole field over the output quad.
        const float aw = g.bounds.width + 2 * atlas.margin, ah = g.bounds.height + 2 * atlas.margin;
        for (int py = static_cast<int>(top); py <= static_cast<int>(top + h); ++py) {
            for (int px = static_cast<int>(left); px <= static_cast<int>(left + w); ++px) {
                if (px < 0 || py < 0 || px >= width || py >= height) continue;
                float u = (px + 0.5f - left) / w, v = (py + 0.5f - top) / h;
                if (u < 0 || u > 1 || v < 0 || v > 1) continue;
                float d =
                    sample(g.bounds.x - atlas.margin + u * aw, g.bounds.y - atlas.margin + v * ah);
                // One output pixel of edge softness, from the field's slope.
                float soft = 0.5f / (atlas.margin * s) * 0.5f;
                // The outline is at d = 0.5. With a margin of 6 and s = 1, soft is about 0.042, so
                // coverage ramps from 0 at d ≈ 0.458 to 1 at d ≈ 0.542.
                float cover = std::clamp((d - 0.5f) / (2 * soft) + 0.5f, 0.0f, 1.0f);
                Rgba8& o = out.at(px, py);
                auto blend = [&](std::uint8_t base) {
                    // Blends linearly in bytes towards a light grey of 235, by the coverage.
                    return static_cast<std::uint8_t>(base + (235 - base) * cover);
                };
                o = Rgba8{blend(o.r), blend(o.g), blend(o.b), 255};
            }
        }
        pen_x += g.advance * s;
    }
    // The baseline, for judging vertical placement.
    for (int px = 0; px < width; ++px) {
        // Brightens the red channel of the baseline row by 60, capped at 255.
        Rgba8& o = out.at(px, static_cast<int>(pen_y));
        o.r = static_cast<std::uint8_t>(std::min(255, o.r + 60));
    }
    return out;
}

}  // namespace qnr::assetgen
