/*
 * Checks the star vertex file. encode_star_vertices writes an 8-byte count followed by 24 bytes
 * per star: three floats of position, then three of colour. decode_star_vertices and
 * load_star_vertices read that layout back. A count larger than the bytes present must fail as a
 * short input with an empty result, and a missing file fails at the Open stage.
 */
#include "client/data/star_file.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/temp_dir.hpp"

namespace {

using namespace qnr::client;

// Star i sits at (i, -i, i/2) with colour (1, i/4, 3), so every field can be checked by value.
std::vector<StarVertex> some_stars(std::size_t n) {
    std::vector<StarVertex> stars(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float f = static_cast<float>(i);
        stars[i] = StarVertex{{f, -f, 0.5f * f}, {1.0f, 0.25f * f, 3.0f}};
    }
    return stars;
}

std::vector<std::uint8_t> encode(std::span<const StarVertex> stars) {
    std::vector<std::uint8_t> out;
    vessik::record::Writer w(out);
    encode_star_vertices(w, stars);
    return out;
}

TEST(StarFile, LayoutIsCountThenPositionAndColourOfEachStar) {
    const auto stars = some_stars(3);
    const auto bytes = encode(stars);
    ASSERT_EQ(bytes.size(), 8u + 3u * 24u);
    std::uint64_t count;
    std::memcpy(&count, bytes.data(), 8);
    EXPECT_EQ(count, 3u);
    float pos_y, xyz_y;
    // Star 2's position y: skip the count (8 bytes), two stars (48) and x (4). The expected value
    // is -2.
    std::memcpy(&pos_y, bytes.data() + 8 + 24 * 2 + 4, 4);
    // Star 2's colour y: its colour starts 12 bytes after its position, at 20 + 48, plus 4 for x.
    // The expected value is 0.25 × 2 = 0.5.
    std::memcpy(&xyz_y, bytes.data() + 20 + 24 * 2 + 4, 4);
    EXPECT_EQ(pos_y, -2.0f);
    EXPECT_EQ(xyz_y, 0.5f);
}

TEST(StarFile, LoadsFromTheStarMeshDirectoryIgnoringTrailingBytes) {
    qnr::test::TempDir dir;
    const auto stars = some_stars(5000);  // more than one reservation step
    auto bytes = encode(stars);
    bytes.push_back(7);
    dir.write("meshes/star/star_vertices.bin", bytes);
    auto loaded = load_star_vertices(dir.path());
    ASSERT_TRUE(loaded.has_value()) << loaded.error().error.chained();
    EXPECT_EQ(*loaded, stars);
}

TEST(StarFile, CountsBeyondTheRecordsFailWithoutReservingForThem) {
    auto bytes = encode(some_stars(2));
    struct Case {
        const char* name;
        std::uint64_t count;
    };
    // 2^60 stars would need far more memory than exists: reserving for the
    // declared count would throw instead of failing cleanly.
    const Case cases[] = {
        {"one too many", 3}, {"huge", std::uint64_t{1} << 60}, {"largest", ~std::uint64_t{0}}};
    for (const Case& c : cases) {
        // Overwrites the count in place, while only two stars of data follow it.
        std::memcpy(bytes.data(), &c.count, 8);
        vessik::record::Reader r(bytes);
        auto stars = decode_star_vertices(r);
        // The failure is read from the reader's state, not from the returned vector.
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().value_or(""), "unexpected end of input") << c.name;
        EXPECT_TRUE(stars.empty()) << c.name;
    }
}

TEST(StarFile, MissingFileIsAnOpeningFailure) {
    qnr::test::TempDir dir;
    auto loaded = load_star_vertices(dir.path());
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().stage, DataFileError::Stage::Open);
}

}  // namespace
