#pragma once
// Minimal font atlas record for measuring text, used until the shared font
// atlas reader joins the build. Same field layout as the atlas files.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

#include "common/error.hpp"
#include "record/record.hpp"

namespace qnr::client {

struct CInfo {
    std::array<float, 4> bounds{};  // x, y, width, height in the atlas
    float x_offset = 0.0f;
    float advance = 0.0f;
    float y_offset = 0.0f;
};

struct FontAtlas {
    std::string font_name;
    float line_height = 0.0f;
    std::array<std::uint8_t, 4> fontsize{};
    float margin = 0.0f;
    std::unordered_map<char32_t, CInfo> map;
};

inline qnr::Result<FontAtlas> decode_font_atlas(std::span<const std::uint8_t> bytes) {
    vessik::record::Reader r(bytes);
    FontAtlas atlas;
    atlas.font_name = r.string();
    atlas.line_height = r.f32();
    r.bytes(atlas.fontsize.data(), atlas.fontsize.size());
    atlas.margin = r.f32();
    const std::uint64_t n = r.count();
    for (std::uint64_t i = 0; i < n && r.ok(); ++i) {
        const char32_t c = r.character();
        CInfo info;
        for (float& b : info.bounds) b = r.f32();
        info.x_offset = r.f32();
        info.advance = r.f32();
        info.y_offset = r.f32();
        if (r.ok()) atlas.map[c] = info;
    }
    if (auto done = vessik::record::finish(r); !done) return std::unexpected(done.error());
    return atlas;
}

}  // namespace qnr::client
