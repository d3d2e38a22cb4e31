#pragma once
// Small font atlases for UI tests: every font maps 'a' to an advance of 10
// atlas pixels on a line height of 20, and knows no other character.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/ui/ui.hpp"
#include "record/record.hpp"
#include "tests/support/temp_dir.hpp"

namespace qnr::test {

inline qnr::client::FontAtlas small_font() {
    qnr::client::FontAtlas atlas;
    atlas.font_name = "Test";
    atlas.line_height = 20.0f;
    atlas.map[U'a'] = qnr::client::CInfo{{0, 0, 8, 12}, 1.0f, 10.0f, 2.0f};
    return atlas;
}

inline qnr::client::ui::UiFonts small_fonts() {
    return {small_font(), small_font(), small_font(), small_font()};
}

inline std::vector<std::uint8_t> encode_font(const qnr::client::FontAtlas& atlas) {
    std::vector<std::uint8_t> out;
    vessik::record::Writer w(out);
    atlas.encode(w);
    return out;
}

inline void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Writes the four font records of the UI into <dir>/fonts.
inline void write_ui_fonts(const std::filesystem::path& dir) {
    for (auto name : qnr::client::kFontAtlasNames) {
        write_file(dir / "fonts" / (std::string(name) + ".bin"), encode_font(small_font()));
    }
}

}  // namespace qnr::test
