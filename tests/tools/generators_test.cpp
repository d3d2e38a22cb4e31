// Properties of the pictures that the eye would catch in the demo: seams,
// tiling, glyph boxes that bleed into each other.

#include <gtest/gtest.h>

#include <cmath>

#include "client/data/font_atlas.hpp"
#include "tools/assetgen/dds_file.hpp"
#include "tools/assetgen/font_atlas_gen.hpp"
#include "tools/assetgen/galaxy.hpp"
#include "tools/assetgen/icon.hpp"
#include "tools/assetgen/lawn.hpp"
#include "tools/assetgen/texture.hpp"
#include "tools/assetgen/ui_atlas.hpp"

namespace {

using namespace qnr::assetgen;

int diff(const Rgba8& a, const Rgba8& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// Mean difference across the wrap-around edge against the mean difference
// between neighbouring columns inside the picture.
double seam_ratio(const Image& img) {
    double edge = 0, inside = 0;
    for (int y = 0; y < img.height; ++y) {
        edge += diff(img.at(img.width - 1, y), img.at(0, y));
        inside += diff(img.at(img.width / 2 - 1, y), img.at(img.width / 2, y));
    }
    return edge / std::max(inside, 1.0);
}

TEST(Lawn, EveryMapTilesSeamlessly) {
    LawnMaps maps = make_lawn(128, 5);
    for (const Image* img : {&maps.albedo, &maps.normal, &maps.ao, &maps.roughness, &maps.cavity}) {
        EXPECT_LT(seam_ratio(*img), 1.5);
        // Rows too: the same check on the transposed picture.
        Image t(img->height, img->width);
        for (int y = 0; y < img->height; ++y)
            for (int x = 0; x < img->width; ++x) t.at(y, x) = img->at(x, y);
        EXPECT_LT(seam_ratio(t), 1.5);
    }
}

TEST(Galaxy, FacesMeetWithoutSeams) {
    const int n = 64;
    auto faces = make_galaxy(n, 3);
    // Pairs of face edges that touch: (+Z right, +X left), (+X right, -Z left),
    // (-Z right, -X left), (-X right, +Z left); the same rows meet there.
    const int pairs[4][2] = {{4, 0}, {0, 5}, {5, 1}, {1, 4}};
    for (const auto& p : pairs) {
        double edge = 0, inside = 0;
        for (int j = 0; j < n; ++j) {
            edge += diff(faces[p[0]].at(n - 1, j), faces[p[1]].at(0, j));
            inside += diff(faces[p[0]].at(n - 2, j), faces[p[0]].at(n - 1, j));
        }
        EXPECT_LT(edge, 1.6 * inside + n) << p[0] << " meets " << p[1];
    }
    // The top face's bottom row meets the +Z face's top row.
    double edge = 0, inside = 0;
    for (int i = 0; i < n; ++i) {
        edge += diff(faces[2].at(i, n - 1), faces[4].at(i, 0));
        inside += diff(faces[4].at(i, 0), faces[4].at(i, 1));
    }
    EXPECT_LT(edge, 1.6 * inside + n);
}

TEST(Galaxy, BandIsBrighterThanThePoles) {
    auto faces = make_galaxy(32, 3);
    auto mean = [](const Image& img) {
        double s = 0;
        for (const auto& p : img.pixels) s += p.r + p.g + p.b;
        return s / img.pixels.size();
    };
    // +X looks at the galactic centre, +Y and -Y at the poles.
    EXPECT_GT(mean(faces[0]), 2 * mean(faces[2]));
    EXPECT_GT(mean(faces[0]), 2 * mean(faces[3]));
}

TEST(Textures, CubeMapsAndMipChainsSurviveTheDdsRoundTrip) {
    TextureSource s;
    s.format = DxgiFormat::BC1_UNORM_SRGB;
    s.filter = MipFilter::Srgb;
    s.cube = true;
    for (int f = 0; f < 6; ++f) {
        Image img(16, 16);
        for (auto& p : img.pixels) p = Rgba8{static_cast<std::uint8_t>(40 * f), 90, 200, 255};
        s.layers.push_back(img);
    }
    auto file = write_dds(encode_texture(s));
    ASSERT_TRUE(file) << file.error().chained();
    auto dds = vessik::dds::Dds::decode(*file);
    ASSERT_TRUE(dds) << dds.error().text();
    EXPECT_TRUE(dds->is_cubemap());
    EXPECT_EQ(dds->layers(), 6u);
    EXPECT_EQ(dds->mip_levels(), 5u);  // 16, 8, 4, 2, 1
    auto back = read_dds(*file);
    ASSERT_TRUE(back);
    for (int f = 0; f < 6; ++f) {
        auto top = decode_level(back->format, back->layers[f][0], 16, 16);
        auto last = decode_level(back->format, back->layers[f][4], 1, 1);
        ASSERT_TRUE(top && last);
        EXPECT_LE(diff(top->at(5, 5), s.layers[f].at(5, 5)), 12) << "face " << f;
        EXPECT_LE(diff(last->at(0, 0), s.layers[f].at(0, 0)), 12) << "face " << f;
    }
}

// Every size is drawn from the same shapes: the small icon is the large one
// seen from further away, clear outside its rounded corners.
TEST(Icon, SizesShowTheSamePictureOnAClearGround) {
    const Image large = qnr::assetgen::draw_icon(256);
    const Image small = qnr::assetgen::draw_icon(64);
    ASSERT_EQ(large.width, 256);
    ASSERT_EQ(small.height, 64);
    for (const Image* icon : {&large, &small}) {
        const int last = icon->width - 1;
        for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}}) {
            EXPECT_EQ(icon->at(x, y).a, 0) << icon->width << " at " << x << "," << y;
        }
        EXPECT_EQ(icon->at(icon->width / 2, icon->height / 2).a, 255);
    }
    double off = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            double mean = 0;
            for (int k = 0; k < 16; ++k) mean += large.at(4 * x + k % 4, 4 * y + k / 4).g;
            off += std::abs(mean / 16 - small.at(x, y).g);
        }
    }
    EXPECT_LT(off / (64 * 64), 4.0);
}

TEST(UiAtlas, FrameCellsTileAlongTheirEdges) {
    Image atlas = make_ui_atlas();
    // Top edge (12, 0) repeats sideways, left edge (0, 12) and right edge
    // (24, 12) downwards, the centre both ways: each must be constant along
    // its repetition, or the frame would show stripes.
    for (int k = 0; k < kUiCell; ++k) {
        for (int a = 0; a < kUiCell; ++a) {
            EXPECT_EQ(atlas.at(12 + a, k), atlas.at(12, k));
            EXPECT_EQ(atlas.at(k, 12 + a), atlas.at(k, 12));
            EXPECT_EQ(atlas.at(24 + k, 12 + a), atlas.at(24 + k, 12));
            EXPECT_EQ(atlas.at(12 + a, 36 + k), atlas.at(12, 36 + k));
            EXPECT_EQ(atlas.at(12 + a, 12 + k), atlas.at(12, 12));
        }
    }
    // Corners are cut round: the outermost corner pixel is clear, the middle
    // of the centre cell is not.
    EXPECT_EQ(atlas.at(0, 0).a, 0);
    EXPECT_EQ(atlas.at(35, 47).a, 0);
    EXPECT_GT(atlas.at(18, 18).a, 150);
}

TEST(Fonts, AtlasRecordsDecodeAndBoxesKeepTheirMargins) {
    auto font = make_font_atlas(font_sources()[1]);  // Inconsolata: the chat font
    ASSERT_TRUE(font) << font.error().chained();
    const auto& atlas = font->atlas;
    std::vector<std::uint8_t> bytes;
    vessik::record::Writer w(bytes);
    atlas.encode(w);
    vessik::record::Reader r(bytes);
    EXPECT_EQ(qnr::client::FontAtlas::decode(r), atlas);
    EXPECT_TRUE(vessik::record::finish(r));

    for (char32_t c = 0x20; c <= 0x7E; ++c) EXPECT_TRUE(atlas.map.contains(c)) << int(c);
    EXPECT_TRUE(atlas.map.contains(U'°'));
    EXPECT_EQ(atlas.margin, static_cast<float>(kFontSpread));
    EXPECT_GT(atlas.line_height, kFontPixelSize * 0.9f);
    // Each box grown by the margin stays inside the texture and clear of
    // every other, so no quad samples a neighbour's field.
    std::vector<qnr::client::Box> grown;
    for (const auto& [c, info] : atlas.map) {
        if (info.bounds.width == 0) continue;
        qnr::client::Box g{info.bounds.x - atlas.margin, info.bounds.y - atlas.margin,
                           info.bounds.width + 2 * atlas.margin,
                           info.bounds.height + 2 * atlas.margin};
        EXPECT_GE(g.x, 0);
        EXPECT_GE(g.y, 0);
        EXPECT_LE(g.x + g.width, font->texture.width);
        EXPECT_LE(g.y + g.height, font->texture.height);
        grown.push_back(g);
    }
    for (std::size_t i = 0; i < grown.size(); ++i) {
        for (std::size_t j = i + 1; j < grown.size(); ++j) {
            const auto &a = grown[i], &b = grown[j];
            bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y ||
                         b.y + b.height <= a.y;
            EXPECT_TRUE(apart) << i << " overlaps " << j;
        }
    }
    // 'g' hangs below the baseline, 'x' sits on it.
    EXPECT_GT(atlas.map.at(U'g').y_offset, 3);
    EXPECT_NEAR(atlas.map.at(U'x').y_offset, 0, 1.5);
    // Inside the outline the field is above the edge value 128.
    const auto& o = atlas.map.at(U'l').bounds;
    EXPECT_GT(
        font->texture.at(static_cast<int>(o.x + o.width / 2), static_cast<int>(o.y + o.height / 2))
            .r,
        128);
}

TEST(Fonts, AMissingFontNamesItsPackage) {
    FontSource absent{"Gudea-Regular", "/nonexistent/Font.ttf", "fonts-example", "none"};
    auto font = make_font_atlas(absent);
    ASSERT_FALSE(font);
    EXPECT_NE(font.error().chained().find("install the Debian package fonts-example"),
              std::string::npos);
}

}  // namespace
