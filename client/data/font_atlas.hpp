#pragma once
// Font atlas records: for each character of a pre-rendered font, its box in
// the font's texture and the metrics that place it on a line. The UI model
// measures text with them and the text renderer lays glyphs out with them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "client/data/data_file.hpp"
#include "record/record.hpp"

namespace qnr::client {

// Indexed by the font numbers text elements and shaders use.
inline constexpr std::array<std::string_view, 4> kFontAtlasNames = {
    "Gudea-Regular", "Inconsolata-Regular", "NotoSerif-LightItalic", "Planewalker3"};

// A rectangle in atlas pixels, top-left corner first.
struct Box {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Box&) const = default;
};

struct CInfo {
    Box bounds;
    float x_offset = 0;  // pen to the box's left edge
    float advance = 0;   // pen movement after the glyph
    float y_offset = 0;  // pen to the box's bottom edge, downwards positive
    bool operator==(const CInfo&) const = default;

    void encode(vessik::record::Writer& w) const;
    static CInfo decode(vessik::record::Reader& r);
};

struct FontAtlas {
    std::string font_name;
    float line_height = 0;  // a text of pixel size s is scaled by s / line_height
    // Kept but unused by layout; our generator stores the rendering pixel size
    // there as an f32.
    std::array<std::uint8_t, 4> fontsize{};
    float margin = 0;  // border kept around every glyph box, each side
    std::unordered_map<char32_t, CInfo> map;

    bool operator==(const FontAtlas&) const = default;

    // Characters are written in ascending order, so equal atlases give equal
    // files whatever the map's iteration order.
    void encode(vessik::record::Writer& w) const;
    // A repeated character keeps its last entry.
    static FontAtlas decode(vessik::record::Reader& r);
};

std::filesystem::path font_atlas_path(const std::filesystem::path& asset_dir, std::size_t font);

// Reads fonts/<Name>.bin of font index font (0 to 3) under asset_dir.
std::expected<FontAtlas, DataFileError> load_font_atlas(const std::filesystem::path& asset_dir,
                                                        std::size_t font);

}  // namespace qnr::client
