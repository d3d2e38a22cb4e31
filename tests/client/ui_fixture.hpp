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

namespace qnr::client::testing {

inline FontAtlas small_font() {
    FontAtlas atlas;
    atlas.font_name = "Test";
    atlas.line_height = 20.0f;
    atlas.map[U'a'] = CInfo{{0, 0, 8, 12}, 1.0f, 10.0f, 2.0f};
    return atlas;
}

inline ui::UiFonts small_fonts() {
    return {small_font(), small_font(), small_font(), small_font()};
}

inline std::vector<std::uint8_t> encode_font(const FontAtlas& atlas) {
    std::vector<std::uint8_t> out;
    vessik::record::Writer w(out);
    atlas.encode(w);
    return out;
}

// A fresh directory under the test temp dir, removed on destruction.
class TempDir {
  public:
    explicit TempDir(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                (name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Writes the four font records of the UI into <dir>/fonts.
inline void write_ui_fonts(const std::filesystem::path& dir) {
    for (auto name : kFontAtlasNames) {
        write_file(dir / "fonts" / (std::string(name) + ".bin"), encode_font(small_font()));
    }
}

}  // namespace qnr::client::testing
