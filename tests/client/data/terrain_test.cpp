/*
 * Checks the terrain height field: a 513 × 513 grid of little-endian 16-bit samples, kTerrainBytes
 * or 526338 bytes, wrapped in TerrainHeights. terrain_height blends the nearest samples and gives
 * 30 minus sample/2048, or 30 off the field. Sample (i, j) sits at x = i - 256.5 and z = 256.5 -
 * j, so the four centre samples surround the origin. load_terrain reads buffers/<name>.raw.zst,
 * decompresses it and checks the size, prefixing each failure with the stage it came from.
 */
#include "client/data/terrain.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/zstd_file.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace qnr::client;

std::vector<std::uint8_t> zero_field() {
    return std::vector<std::uint8_t>(kTerrainBytes, 0);
}

// Samples are laid out row j, column i, two bytes each, low byte first. For example, (257, 256) is
// at 2 × (257 + 513 × 256) = 263170.
void set_sample(std::vector<std::uint8_t>& field, std::uint32_t i, std::uint32_t j,
                std::uint16_t h) {
    const std::size_t at = 2 * (i + 513 * std::size_t{j});
    field[at] = static_cast<std::uint8_t>(h & 0xFF);
    field[at + 1] = static_cast<std::uint8_t>(h >> 8);
}

// Dereferences without checking, so callers must pass exactly kTerrainBytes.
TerrainHeights heights_of(std::vector<std::uint8_t> field) {
    return *TerrainHeights::from_bytes(std::move(field));
}

// The origin is equally far from samples (256..257, 256..257), so each of the four weighs a
// quarter.
TEST(TerrainHeight, OriginWeighsTheFourCentreSamplesEqually) {
    auto field = zero_field();
    set_sample(field, 256, 256, 0);
    set_sample(field, 257, 256, 2048);
    set_sample(field, 256, 257, 4096);
    set_sample(field, 257, 257, 6144);
    // Mean sample 3072, that is 30 - 3072 / 2048.
    EXPECT_FLOAT_EQ(terrain_height(heights_of(field), 0.0f, 0.0f), 28.5f);
}

TEST(TerrainHeight, GridPointsAndGridLines) {
    auto field = zero_field();
    set_sample(field, 257, 256, 4096);  // x = 0.5, z = 0.5
    set_sample(field, 257, 257, 8192);  // x = 0.5, z = -0.5
    set_sample(field, 0, 0, 65535);     // the field's corner: x = -256.5, z = 256.5
    const TerrainHeights h = heights_of(field);
    // At a grid point only that sample counts: 4096 gives 30 - 2 = 28. Midway to (257, 257), the
    // mean of 4096 and 8192 is 6144, which gives 27.
    EXPECT_FLOAT_EQ(terrain_height(h, 0.5f, 0.5f), 28.0f);
    // The corner holds the largest sample, 65535, which gives the lowest ground, about 30 - 32.
    EXPECT_FLOAT_EQ(terrain_height(h, -256.5f, 256.5f), 30.0f - 65535.0f / 2048.0f);
    // Between two samples of one column: both weigh the same.
    EXPECT_FLOAT_EQ(terrain_height(h, 0.5f, 0.0f), 27.0f);
    // Nearer a sample, nearer its height.
    const float near = terrain_height(h, 0.5f, 0.4f);
    EXPECT_GT(near, 27.0f);
    EXPECT_LT(near, 28.0f);
}

TEST(TerrainHeight, OffTheFieldIsThirty) {
    auto field = zero_field();
    // Fills the field with a varying pattern so that reads inside it do not give 30 the way a zero
    // field would.
    for (std::size_t i = 0; i < field.size(); ++i) field[i] = static_cast<std::uint8_t>(i * 31);
    const TerrainHeights h = heights_of(field);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Off the field are x below -256.5 or at 255.5 and beyond, z above 256.5 or at -255.5 and
    // below, huge values, NaN in either coordinate, and infinity.
    const float outside[][2] = {
        {-256.6f, 0.0f}, {255.5f, 0.0f},
        {0.0f, 256.6f},  {0.0f, -255.5f},
        {1e9f, -1e9f},   {nan, 0.0f},
        {0.0f, nan},     {std::numeric_limits<float>::infinity(), 0},
    };
    for (const auto& p : outside) {
        EXPECT_EQ(terrain_height(h, p[0], p[1]), 30.0f) << p[0] << ", " << p[1];
    }
    // The last column and row inside the field still read real samples.
    EXPECT_NE(terrain_height(h, 255.4f, -255.4f), 30.0f);
}

TEST(TerrainHeight, ZerosAreFlatGroundAtThirty) {
    const TerrainHeights h = heights_of(zero_field());
    // The points include both edges of the field and points between samples; with every sample
    // zero each one reads exactly 30.
    for (float x : {-256.5f, -100.25f, 0.0f, 3.7f, 255.49f}) {
        for (float z : {256.5f, 10.0f, 0.0f, -255.49f}) {
            EXPECT_EQ(terrain_height(h, x, z), 30.0f) << x << ", " << z;
        }
    }
}

TEST(LoadTerrain, ReadsTheCompressedFieldFromTheBuffersDirectory) {
    qnr::test::TempDir dir;
    auto field = zero_field();
    set_sample(field, 257, 256, 4096);
    // Compressed at level 3, under the file name that load_terrain builds from the bare name.
    dir.write("buffers/sample_terrain.raw.zst", qnr::zstd::compress(field, 3));
    auto heights = load_terrain(dir.path(), "sample_terrain");
    ASSERT_TRUE(heights.has_value()) << heights.error().chained();
    // bytes() hands back the decompressed field unchanged.
    EXPECT_EQ(heights->bytes(), field);
    EXPECT_FLOAT_EQ(terrain_height(*heights, 0.5f, 0.5f), 28.0f);
}

TEST(LoadTerrain, EachStageHasItsMessage) {
    qnr::test::TempDir dir;
    // Plain text has no zstd frame at its start.
    const std::vector<std::uint8_t> text = {'n', 'o', 't', ' ', 'z', 's', 't', 'd'};
    dir.write("buffers/text.raw.zst", text);
    dir.write("buffers/empty.raw.zst", {});
    auto compressed = qnr::zstd::compress(zero_field(), 3);
    // Dropping the last 3 compressed bytes leaves a frame that ends early.
    dir.write("buffers/cut.raw.zst", std::span(compressed).first(compressed.size() - 3));
    const std::vector<std::uint8_t> small(100, 1);
    dir.write("buffers/small.raw.zst", qnr::zstd::compress(small, 3));
    // Two bytes too many are reported as exceeding the size, a different message from the one for
    // a short field.
    std::vector<std::uint8_t> large(kTerrainBytes + 2, 0);
    dir.write("buffers/large.raw.zst", qnr::zstd::compress(large, 3));

    struct Case {
        const char* name;
        std::string chained;
    };
    // Each prefix names the stage: opening the file, zstd framing, or the decoded contents
    // together with their size.
    const Case cases[] = {
        {"missing",
         "Unable to open terrain file: " + (dir.path() / "buffers/missing.raw.zst").string() +
             ": No such file or directory"},
        {"text",
         "Unable to decode terrain file as zstd: the file does not start with a zstd frame"},
        {"empty", "Unable to decode terrain file as zstd: the file is empty, not a zstd stream"},
        {"cut",
         "Unable to read decoded terrain file: zstd: the stream ends inside a frame (truncated "
         "file)"},
        {"small",
         "Unable to read decoded terrain file: decoded size is 100 bytes, expected 526338"},
        {"large", "Unable to read decoded terrain file: decoded data exceeds 526338 bytes"},
    };
    for (const Case& c : cases) {
        auto heights = load_terrain(dir.path(), c.name);
        ASSERT_FALSE(heights.has_value()) << c.name;
        EXPECT_EQ(heights.error().chained(), c.chained) << c.name;
    }
}

}  // namespace
