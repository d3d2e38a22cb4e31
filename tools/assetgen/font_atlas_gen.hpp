#pragma once
// Signed-distance-field font atlases rendered with FreeType's SDF renderer
// from fonts of Debian packages, one per font slot of the text renderer.

#include <cstdint>
#include <string>
#include <vector>

#include "client/data/font_atlas.hpp"
#include "common/error.hpp"
#include "tools/assetgen/image.hpp"

namespace qnr::assetgen {

// Where a slot's font comes from.
struct FontSource {
    std::string slot_name;  // the file and texture name the client asks for
    std::string path;       // the font file
    std::string package;    // the Debian package that installs it
    std::string licence;
};

// The four slots in font-index order. The original typefaces of slots 0, 2
// and 3 are not packaged by Debian; close free substitutes stand in, and
// each atlas records the real font's name.
const std::vector<FontSource>& font_sources();

struct GeneratedFont {
    qnr::client::FontAtlas atlas;
    Image texture;  // distance field in red: 128 on the outline, larger inside
};

inline constexpr int kFontPixelSize = 42;
inline constexpr int kFontSpread = 6;  // the atlas margin, in atlas pixels

// The characters every atlas holds when the font has them: printable ASCII,
// Latin-1 (with the degree sign) and a few common typographic marks.
std::vector<char32_t> atlas_characters();

// Fails with a message naming the missing package when the font is absent.
Result<GeneratedFont> make_font_atlas(const FontSource& source);

// A line of text drawn from an atlas the way the text shader would use it
// (for looking at the atlas, not for the client).
Image render_specimen(const GeneratedFont& font, const Image& decoded_texture,
                      const std::u32string& text, float size, int width, int height);

}  // namespace qnr::assetgen
