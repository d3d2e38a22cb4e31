/*
 * Encodes and decodes font atlas records and loads one from the asset folder. A record holds the
 * font's name, its line height, four raw size bytes and the margin, then a count and each
 * character followed by its seven-float CInfo. load_font_atlas reads the file and hands the bytes
 * to decode_data, which checks the reader once decoding ends.
 */
#include "client/data/font_atlas.hpp"

#include <algorithm>
#include <vector>

#include "common/panic.hpp"

namespace qnr::client {

void CInfo::encode(vessik::record::Writer& w) const {
    // Decode reads these seven floats back in this same order; changing one list without the other
    // shifts every later field of the file.
    for (float v : {bounds.x, bounds.y, bounds.width, bounds.height, x_offset, advance, y_offset}) {
        w.f32(v);
    }
}

CInfo CInfo::decode(vessik::record::Reader& r) {
    CInfo c;
    for (float* v : {&c.bounds.x, &c.bounds.y, &c.bounds.width, &c.bounds.height, &c.x_offset,
                     &c.advance, &c.y_offset}) {
        *v = r.f32();
    }
    return c;
}

void FontAtlas::encode(vessik::record::Writer& w) const {
    w.string(font_name);
    w.f32(line_height);
    // Copied as four raw bytes, never interpreted as a float here.
    w.bytes(fontsize.data(), fontsize.size());
    w.f32(margin);
    std::vector<char32_t> chars;
    chars.reserve(map.size());
    for (const auto& entry : map) chars.push_back(entry.first);
    std::sort(chars.begin(), chars.end());
    w.count(chars.size());
    for (char32_t c : chars) {
        w.character(c);
        // at cannot throw: every character was just taken from the map's own keys.
        map.at(c).encode(w);
    }
}

FontAtlas FontAtlas::decode(vessik::record::Reader& r) {
    FontAtlas atlas;
    atlas.font_name = r.string();
    atlas.line_height = r.f32();
    r.bytes(atlas.fontsize.data(), atlas.fontsize.size());
    atlas.margin = r.f32();
    const std::uint64_t n = r.count();
    // After a failed read the count means nothing, so nothing is reserved or looped over; the
    // partly filled atlas goes back, and the caller's check of the reader reports the failure.
    if (!r.ok()) return atlas;
    atlas.map.reserve(vessik::record::Reader::reservation(n));
    // Stopping at the first failed read ends the loop once the data runs out, even when the file
    // claims more entries than it holds.
    for (std::uint64_t i = 0; i < n && r.ok(); ++i) {
        const char32_t c = r.character();
        const CInfo info = CInfo::decode(r);
        // An entry whose reads failed partway is dropped rather than stored half-read.
        if (r.ok()) atlas.map.insert_or_assign(c, info);
    }
    return atlas;
}

std::filesystem::path font_atlas_path(const std::filesystem::path& asset_dir, std::size_t font) {
    QNR_ASSERT(font < kFontAtlasNames.size(), "font index out of range");
    return asset_dir / "fonts" / (std::string(kFontAtlasNames[font]) + ".bin");
}

std::expected<FontAtlas, DataFileError> load_font_atlas(const std::filesystem::path& asset_dir,
                                                        std::size_t font) {
    // An open failure passes through as stage Open; decode_data marks decoding failures as stage
    // Decode.
    auto bytes = read_data_file(font_atlas_path(asset_dir, font));
    if (!bytes) return std::unexpected(bytes.error());
    return decode_data<FontAtlas>(*bytes, FontAtlas::decode);
}

}  // namespace qnr::client
