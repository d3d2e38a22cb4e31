/*
 * Tests the DDS encoder, decoder and layout queries. A layer's levels are packed one after
 * another, and layers follow one another in the data. Cube maps count six layers per cube, and mip
 * count and depth count only when their flags are set. Each rejected header names its problem, and
 * formats with unknown storage decode but report no layout. make_dx10_dds checks the data size. A
 * seeded loop damages headers and requires that every accepted file has every level inside its
 * data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "dds_fixtures.hpp"

namespace {

using namespace vessik::dds;
using namespace qnr::test;

// Writes v in host byte order at the given byte offset.
void put_u32(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t v) {
    std::memcpy(file.data() + at, &v, 4);
}

// Byte offsets in a file: magic 0, header 4 (124 bytes), DX10 header 128.
constexpr std::size_t kFlagsAt = 8, kHeightAt = 12, kWidthAt = 16, kMipsAt = 28;
// The array size is the fourth 4-byte field of the DX10 header, after format, dimension and misc
// flag, so it sits 12 bytes in.
constexpr std::size_t kPixelFormatAt = 76, kArraySizeAt = 128 + 12;

TEST(DdsFile, RoundTripKeepsHeadersAndData) {
    const Dds dds = dx10(DxgiFormat::BC7_UNORM, 16, 8, 3);
    std::vector<std::uint8_t> file = dds.encode();
    // The encoded file is the 4-byte magic, the 124-byte header, the 20-byte DX10 header, then the
    // data.
    ASSERT_EQ(file.size(), 4 + 124 + 20 + dds.data.size());
    EXPECT_EQ(std::memcmp(file.data(), "DDS ", 4), 0);
    auto decoded = Dds::decode(file);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().text();
    EXPECT_EQ(*decoded, dds);
    EXPECT_EQ(decoded->mip_levels(), 3u);
    EXPECT_EQ(decoded->layers(), 1u);
    EXPECT_FALSE(decoded->is_cubemap());
}

TEST(DdsFile, LevelsAreTightlyPackedLayerByLayer) {
    // BC1, 16 x 16, full chain: 4x4, 2x2, 1x1 blocks, then two levels that
    // still take one whole block each.
    const Dds cube = dx10(DxgiFormat::BC1_UNORM, 16, 16, full_mip_count(16, 16), true);
    EXPECT_EQ(cube.mip_levels(), 5u);
    EXPECT_TRUE(cube.is_cubemap());
    EXPECT_EQ(cube.layers(), 6u);
    // BC1 uses 8 bytes per block: 16 blocks at 16 x 16, 4 at 8 x 8, 1 at 4 x 4, and still 1 at 2 x
    // 2 and 1 x 1, which makes 184 bytes per layer.
    const std::uint64_t sizes[] = {128, 32, 8, 8, 8};
    std::uint64_t layer = 0;
    for (std::uint32_t level = 0; level < 5; ++level) {
        EXPECT_EQ(*cube.level_size(level), sizes[level]) << level;
        layer += sizes[level];
    }
    EXPECT_EQ(*cube.layer_size(), layer);
    EXPECT_EQ(cube.data.size(), 6 * layer);
    EXPECT_EQ(*cube.level_offset(0, 0), 0u);
    // Level 2 starts after levels 0 and 1: 128 + 32 = 160.
    EXPECT_EQ(*cube.level_offset(0, 2), 160u);
    EXPECT_EQ(*cube.level_offset(5, 0), 5 * layer);
    // Layer 5 starts at 5 × 184, and level 4 sits 128 + 32 + 8 + 8 = 176 bytes into it.
    EXPECT_EQ(*cube.level_offset(5, 4), 5 * layer + 176);
    auto last = cube.level_data(5, 4);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->size(), 8u);
    EXPECT_EQ(last->data(), cube.data.data() + 5 * layer + 176);

    // Uncompressed and not square: rows of whole pixels down to 1 x 1.
    const Dds rgba = dx10(DxgiFormat::R8G8B8A8_UNORM, 8, 2, full_mip_count(8, 2));
    EXPECT_EQ(rgba.mip_levels(), 4u);
    // With 4 bytes per pixel, the levels are 8 x 2, 4 x 1, 2 x 1 and 1 x 1: 64, 16, 8 and 4 bytes.
    const std::uint64_t rgba_sizes[] = {64, 16, 8, 4};
    for (std::uint32_t level = 0; level < 4; ++level) {
        EXPECT_EQ(*rgba.level_size(level), rgba_sizes[level]) << level;
    }

    // Layer 6 is past the six faces, and level 5 is past the five levels.
    EXPECT_EQ(cube.level_offset(6, 0).error().text(), "Request is out of bounds");
    EXPECT_EQ(cube.level_offset(0, 5).error().text(), "Request is out of bounds");
}

TEST(DdsFile, CubeMapArraysCountSixLayersPerCube) {
    const Dds cubes = dx10(DxgiFormat::R8G8B8A8_UNORM, 4, 4, 1, true, 2);
    // Two cubes make 2 × 6 = 12 layers of 4 × 4 × 4 = 64 bytes each.
    EXPECT_EQ(cubes.layers(), 12u);
    auto decoded = Dds::decode(cubes.encode());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->layers(), 12u);
    EXPECT_EQ(decoded->data.size(), 12u * 64u);
}

TEST(DdsFile, MipCountAndDepthOnlyCountWithTheirFlags) {
    Dds dds = dx10(DxgiFormat::R8_UNORM, 4, 4, 1);
    dds.header.mip_map_count = 0;  // writers that mean "just the base level"
    EXPECT_EQ(dds.mip_levels(), 1u);
    // With the flag cleared, any stored mip count is read as a single level.
    dds.header.flags &= ~DDSD_MIPMAPCOUNT;
    dds.header.mip_map_count = 3;
    EXPECT_EQ(dds.mip_levels(), 1u);
    dds.header.depth = 7;
    EXPECT_EQ(dds.depth(), 1u);
    // depth is counted only when DDSD_DEPTH is set.
    dds.header.flags |= DDSD_DEPTH;
    EXPECT_EQ(dds.depth(), 7u);
    EXPECT_EQ(dds.array_size(), 1u);
    // Without a DX10 header, the array size is 1.
    dds.dx10.reset();
    EXPECT_EQ(dds.array_size(), 1u);
}

TEST(DdsFile, RejectedFilesSayWhy) {
    const std::vector<std::uint8_t> good = dx10(DxgiFormat::BC7_UNORM, 8, 8, 4).encode();
    using Edit = std::function<void(std::vector<std::uint8_t>&)>;
    struct Case {
        const char* name;
        Edit edit;
        std::string text;
    };
    // Each case changes one thing in a good file; an 8 x 8 texture has a full chain of 8, 4, 2 and
    // 1, so a mip count of 5 exceeds the 4 levels.
    const Case cases[] = {
        {"empty", [](auto& f) { f.clear(); }, "File is cut short"},
        {"magic", [](auto& f) { f[3] = 'X'; }, "Bad Magic Number"},
        {"header cut", [](auto& f) { f.resize(100); }, "File is cut short"},
        {"DX10 header cut", [](auto& f) { f.resize(140); }, "File is cut short"},
        {"data one byte short", [](auto& f) { f.pop_back(); }, "File is cut short"},
        {"header size", [](auto& f) { put_u32(f, 4, 100); },
         "Invalid Field: header size 100, expected 124"},
        {"pixel format size", [](auto& f) { put_u32(f, kPixelFormatAt, 24); },
         "Invalid Field: pixel format size 24, expected 32"},
        {"zero width", [](auto& f) { put_u32(f, kWidthAt, 0); }, "Invalid Field: dimensions 0 x 8"},
        {"mip count beyond the chain", [](auto& f) { put_u32(f, kMipsAt, 5); },
         "Invalid Field: mip map count 5 exceeds 4 for 8 pixels"},
        {"array size 0", [](auto& f) { put_u32(f, kArraySizeAt, 0); },
         "Invalid Field: array size 0"},
        {"cube map not square",
         [](auto& f) {
             // Offset 4 + 108 is caps2 in the header; marking the file as a cube while its height
             // is 4 makes the faces 8 x 4.
             put_u32(f, 4 + 108, DDSCAPS2_CUBEMAP);
             put_u32(f, kHeightAt, 4);
         },
         "Invalid Field: cube map faces of 8 x 4 are not square"},
        {"cube count overflows",
         [](auto& f) {
             put_u32(f, 4 + 108, DDSCAPS2_CUBEMAP);
             // 0x40000000 cubes of six faces each is 6442450944 layers, which is more than 32 bits
             // can hold.
             put_u32(f, kArraySizeAt, 0x40000000);
         },
         "Invalid Field: array size 1073741824 too large for a cube map"},
        {"size overflows",
         [](auto& f) {
             // The maximum width, height and array size together push the total byte size past 64
             // bits.
             put_u32(f, kWidthAt, 0xFFFFFFFF);
             put_u32(f, kHeightAt, 0xFFFFFFFF);
             put_u32(f, kArraySizeAt, 0xFFFFFFFF);
         },
         "Invalid Field: texture size overflows 64 bits"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> file = good;
        c.edit(file);
        auto decoded = Dds::decode(file);
        ASSERT_FALSE(decoded.has_value()) << c.name;
        EXPECT_EQ(decoded.error().text(), c.text) << c.name;
    }
    // The mip-count flag is what makes the count count.
    std::vector<std::uint8_t> file = good;
    // A mip count of 9 exceeds the 4-level chain, yet the file is accepted once the flag is
    // cleared.
    put_u32(file, kMipsAt, 9);
    std::uint32_t flags;
    std::memcpy(&flags, file.data() + kFlagsAt, 4);
    put_u32(file, kFlagsAt, flags & ~DDSD_MIPMAPCOUNT);
    EXPECT_TRUE(Dds::decode(file).has_value());
}

TEST(DdsFile, FormatsOfUnknownStorageDecodeButHaveNoLayout) {
    Dds dds = dx10(DxgiFormat::R8_UNORM, 4, 4);
    // NV12 decodes, but level queries fail with UnsupportedFormat because no per-level layout is
    // known for it.
    dds.dx10->dxgi_format = DxgiFormat::NV12;
    auto decoded = Dds::decode(dds.encode());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->level_size(0).error().text(),
              "Format is not supported well enough for this operation");
    EXPECT_EQ(decoded->level_data(0, 0).error().kind(), DdsError::Kind::UnsupportedFormat);
}

TEST(DdsFile, MakeChecksTheDataAgainstTheDescription) {
    TextureDesc desc{DxgiFormat::BC4_UNORM, 8, 8, 2};
    // BC4 uses 8-byte blocks: 8 x 8 is 4 blocks (32 bytes) and 4 x 4 is 1 block (8 bytes), so 40
    // bytes fit exactly and 41 do not.
    EXPECT_TRUE(make_dx10_dds(desc, std::vector<std::uint8_t>(32 + 8)).has_value());
    auto wrong = make_dx10_dds(desc, std::vector<std::uint8_t>(41));
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().text(), "General Error: texture data is 41 bytes, expected 40");
    const Dds made = *make_dx10_dds(desc, std::vector<std::uint8_t>(40));
    // The linear size holds the base level's 32 bytes, with DDSD_LINEARSIZE set; with two levels,
    // the DDSCAPS_MIPMAP cap is set too.
    EXPECT_EQ(made.header.pitch_or_linear_size, 32u);
    EXPECT_NE(made.header.flags & DDSD_LINEARSIZE, 0u);
    EXPECT_NE(made.header.caps & DDSCAPS_MIPMAP, 0u);
}

}  // namespace

namespace {

// Whatever a damaged file holds, decoding either refuses it or gives a texture
// whose every level lies inside its data.
TEST(DdsFile, DamagedFilesAreRefusedOrFullyReadable) {
    const std::vector<std::uint8_t> good =
        qnr::test::dx10(DxgiFormat::BC1_UNORM, 16, 16, 5, true).encode();
    // A xorshift generator with a fixed seed, so each round damages the file the same way on every
    // run.
    std::uint32_t x = 2463534242u;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> file = good;
        // Damage the headers mostly: that is where the sizes come from.
        const int edits = 1 + static_cast<int>(next() % 4);
        for (int e = 0; e < edits; ++e) {
            // Offsets below 148 cover the magic, the header and the DX10 header.
            const std::size_t at = next() % 148;
            file[at] = static_cast<std::uint8_t>(next());
        }
        // One round in four also cuts the file to a random length, from zero up to its full size.
        if (next() % 4 == 0) file.resize(next() % (file.size() + 1));
        auto decoded = Dds::decode(file);
        if (!decoded) continue;
        ++accepted;
        // Accepted files whose format has no known storage have no levels to check.
        if (!decoded->storage()) continue;
        for (std::uint32_t layer = 0; layer < decoded->layers(); ++layer) {
            for (std::uint32_t level = 0; level < decoded->mip_levels(); ++level) {
                auto data = decoded->level_data(layer, level);
                ASSERT_TRUE(data.has_value()) << "round " << round << ": " << data.error().text();
            }
        }
    }
    // At least one damaged file must be accepted; otherwise the level checks above never run.
    EXPECT_GT(accepted, 0);
}

}  // namespace
