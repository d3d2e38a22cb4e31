/*
 * Checks the FontAtlas record encoding and load_font_atlas. The encode helper writes an atlas
 * through a vessik::record::Writer into a byte vector. The tests compare those bytes with a
 * hand-written layout, with each other for atlases filled in different orders, and with what
 * load_font_atlas reads back from a temporary asset directory. A failure comes back with its
 * stage, Open or Decode, and a chained message.
 */
#include "client/data/font_atlas.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace {

using namespace qnr::client;

// Three glyphs whose characters sort as space, A, then the degree sign, so the space glyph is
// written first.
FontAtlas sample_atlas() {
    FontAtlas atlas;
    atlas.font_name = "Inconsolata";
    atlas.line_height = 40.5f;
    atlas.fontsize = {0x00, 0x00, 0x00, 0x42};  // 32.0f
    atlas.margin = 4.0f;
    atlas.map[U'A'] = CInfo{{1, 2, 3, 4}, 0.5f, 20.0f, -1.0f};
    atlas.map[U'°'] = CInfo{{10, 20, 8, 8}, 1.0f, 12.0f, 14.0f};
    atlas.map[U' '] = CInfo{{0, 0, 0, 0}, 0.0f, 10.0f, 0.0f};
    return atlas;
}

// Serialises one atlas into a fresh byte vector, so two atlases can be compared byte for byte.
std::vector<std::uint8_t> encode(const FontAtlas& atlas) {
    std::vector<std::uint8_t> out;
    vessik::record::Writer w(out);
    atlas.encode(w);
    return out;
}

TEST(FontAtlasRecord, KnownBytesOfAOneGlyphAtlas) {
    FontAtlas atlas;
    atlas.font_name = "F";
    atlas.line_height = 1.0f;
    atlas.fontsize = {1, 2, 3, 4};
    atlas.margin = 2.0f;
    // A single glyph with a two-byte UTF-8 key shows that keys are written as UTF-8, not as a
    // fixed-width code point.
    atlas.map[U'é'] = CInfo{{1, 0, 0, 0}, 0, 0, -2.0f};
    const std::vector<std::uint8_t> expected = {
        1,    0,    0,    0,    0, 0, 0, 0, 'F',                          // font_name
        0,    0,    0x80, 0x3F,                                           // line_height 1.0
        1,    2,    3,    4,                                              // fontsize, as stored
        0,    0,    0,    0x40,                                           // margin 2.0
        1,    0,    0,    0,    0, 0, 0, 0,                               // one glyph
        0xC3, 0xA9,                                                       // 'é' as UTF-8
        0,    0,    0x80, 0x3F, 0, 0, 0, 0, 0,   0, 0, 0,    0, 0, 0, 0,  // bounds
        0,    0,    0,    0,    0, 0, 0, 0, 0,   0, 0, 0xC0,  // x_offset, advance, y_offset
    };
    EXPECT_EQ(encode(atlas), expected);
}

TEST(FontAtlasRecord, EncodingIsIndependentOfInsertionOrder) {
    FontAtlas a = sample_atlas();
    FontAtlas b;
    b.font_name = a.font_name;
    b.line_height = a.line_height;
    b.fontsize = a.fontsize;
    b.margin = a.margin;
    // b gets the same glyphs in a different insertion order; equal bytes show that the encoder
    // orders glyphs by character.
    for (char32_t c : {U' ', U'°', U'A'}) b.map[c] = a.map.at(c);
    EXPECT_EQ(encode(a), encode(b));
}

TEST(LoadFontAtlas, ReadsTheFontsFileAndIgnoresTrailingBytes) {
    qnr::test::TempDir dir;
    auto bytes = encode(sample_atlas());
    // The four bytes after the record must be left unread rather than rejected.
    bytes.insert(bytes.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    dir.write("fonts/Inconsolata-Regular.bin", bytes);
    // Font index 1 names the file written above; font_atlas_path maps index 3 to a fixed file of
    // its own under fonts.
    auto atlas = load_font_atlas(dir.path(), 1);
    ASSERT_TRUE(atlas.has_value()) << atlas.error().error.chained();
    EXPECT_EQ(*atlas, sample_atlas());
    EXPECT_EQ(font_atlas_path(dir.path(), 3), dir.path() / "fonts" / "Planewalker3.bin");
}

TEST(LoadFontAtlas, OpeningAndDecodingFailuresAreTold) {
    qnr::test::TempDir dir;
    // A glyph key that is not a UTF-8 character spoils the whole file.
    auto bad_char = encode(sample_atlas());
    // Offset of the first glyph key. It skips the 8-byte name length and the 11 name bytes, then 4
    // bytes each for line_height, fontsize and margin, then the 8-byte glyph count: 8 + 11 + 4 + 4
    // + 4 + 8 = 39.
    const std::size_t first_key = 8 + 11 + 4 + 4 + 4 + 8;
    ASSERT_EQ(bad_char[first_key], ' ');  // the smallest character comes first
    // 0xFF never starts a UTF-8 sequence, so decoding the key fails.
    bad_char[first_key] = 0xFF;
    dir.write("fonts/Gudea-Regular.bin", bad_char);
    auto cut = encode(sample_atlas());
    // Dropping the last byte leaves the final glyph's last float incomplete.
    cut.resize(cut.size() - 1);
    dir.write("fonts/NotoSerif-LightItalic.bin", cut);

    struct Case {
        std::size_t font;
        DataFileError::Stage stage;
        std::string text;
    };
    // Indexes 0 and 2 read the spoiled files written above. Index 3 has no file, so opening fails
    // with its path and the system's message.
    const Case cases[] = {
        {0, DataFileError::Stage::Decode, "invalid character encoding"},
        {2, DataFileError::Stage::Decode, "unexpected end of input"},
        {3, DataFileError::Stage::Open,
         (dir.path() / "fonts/Planewalker3.bin").string() + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        auto atlas = load_font_atlas(dir.path(), c.font);
        ASSERT_FALSE(atlas.has_value()) << c.font;
        EXPECT_EQ(atlas.error().stage, c.stage) << c.font;
        EXPECT_EQ(atlas.error().error.chained(), c.text) << c.font;
    }
}

}  // namespace
