// The CPU side of the stars and suns: the matrices they upload and the star
// catalogue's failures as the stars report them.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "client/scene/stars/stars_gfx.hpp"
#include "client/scene/suns/suns_gfx.hpp"
#include "tests/client/ui_fixture.hpp"

namespace qnr::client {
namespace {

// The vector part x, y, z comes first and the scalar w last, the order in which the sky
// orientation's fields are copied in below.
struct Q {
    double x, y, z, w;
};

// Written out here rather than taken from the orbit library, so that a
// fault there shows.
Q hamilton(Q a, Q b) {
    // The Hamilton product a·b. As a rotation, it applies b first, then a.
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Q normalised(Q q) {
    const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Divides by the norm so that matrix() gets a unit quaternion.
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

// Columns 0..2 as the standard formula gives them; fourth row and column 0, 0, 0, 1.
std::array<double, 16> matrix(Q q) {
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    // Column-major, four values per column, which is how expect_matrix_near compares the uploaded
    // Mat4 element by element.
    return {1 - 2 * (y * y + z * z),
            2 * (x * y + w * z),
            2 * (x * z - w * y),
            0,
            2 * (x * y - w * z),
            1 - 2 * (x * x + z * z),
            2 * (y * z + w * x),
            0,
            2 * (x * z + w * y),
            2 * (y * z - w * x),
            1 - 2 * (x * x + y * y),
            0,
            0,
            0,
            0,
            1};
}

void expect_matrix_near(const Mat4& got, const std::array<double, 16>& want, const char* what) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], 2e-7) << what << " element " << i;
}

TEST(StarsGfx, SkyMatricesFollowTheQuaternionFormula) {
    const orbit::OrbitSim sim = orbit::OrbitSim::with_default_checkpoint();
    // stars_uniforms must compose these in the same order: the sky orientation times galaxy gives
    // sky_rotation, and that times offset gives offset_sky_rotation, with each product
    // renormalised.
    const Q galaxy{0.31690351507422543, 0.2365334461767783, 0.03681189974083349,
                   0.9177521315751918};
    const Q offset{0.008582115114751647, 0.014749451561992692, 0.028361551727833976,
                   0.9994520615629182};
    // Instants across a day of the planet (under an hour of wall time).
    for (int minutes : {0, 13, 29, 47}) {
        // One base instant with four offsets minutes apart, so the sky orientation differs between
        // iterations.
        const orbit::WallTime now =
            orbit::WallTime(std::chrono::seconds(1798000000)) + std::chrono::minutes(minutes);
        const orbit::Quat b = sim.sky_orientation(now);
        const Q q1 = normalised(hamilton({b.x, b.y, b.z, b.w}, galaxy));
        const Q q3 = normalised(hamilton(q1, offset));
        const StarsUniforms u = stars_uniforms(sim, now);
        expect_matrix_near(u.sky_rotation, matrix(q1), "sky_rotation");
        expect_matrix_near(u.offset_sky_rotation, matrix(q3), "offset_sky_rotation");
    }
}

TEST(StarsGfx, SunsGlowRedderAndDimmerThroughMoreAirAndNotAtAllOnceSet) {
    // Sun 0 high (60° up), sun 1 low (3° up) towards +x, equal light; then
    // sun 1 just set.
    const float high = std::sin(60.0f * 3.14159265f / 180.0f);
    const float low = std::sin(3.0f * 3.14159265f / 180.0f);
    SunLight suns;
    // Directions have -y as up. Sun 0 has y = -sin 60°, and sun 1 has y = -sin 3° and points
    // mostly along +x.
    suns.direction = {
        {{0.0f, -high, std::sqrt(1.0f - high * high)}, {std::sqrt(1.0f - low * low), -low, 0.0f}}};
    suns.light = {{{30.0f, 30.0f, 30.0f}, {30.0f, 30.0f, 30.0f}}};
    // full keeps the lights as first set and is passed to every call, even after suns.light is
    // zeroed for sun 1.
    const std::array<std::array<float, 3>, kSunCount> full = suns.light;
    StarsUniforms u;
    sky_suns(suns, full, u);
    const auto& g_high = u.sun_glow[0];
    const auto& g_low = u.sun_glow[1];
    EXPECT_GT(g_high[2], g_low[2] * 5.0f) << "the low sun's blue is lost in the air";
    EXPECT_GT(g_low[0], g_low[2] * 2.0f) << "the low sun's glow is red";
    EXPECT_GT(g_high[2], g_high[0] * 0.6f) << "the high sun's glow stays near white";
    // Only the low sun reddens the horizon, on its own side.
    EXPECT_LT(u.sun_direction[0][3], 0.01f);
    EXPECT_GT(u.sun_direction[1][3], 0.3f);
    // The azimuth is the sun's horizontal (x, z) direction, normalised. Sun 1 points along +x, so
    // it is (1, 0).
    EXPECT_NEAR(u.sun_azimuth[1][0], 1.0f, 1e-6f);
    EXPECT_NEAR(u.sun_azimuth[1][1], 0.0f, 1e-6f);

    // Now sun 1 is slightly below the horizon, with positive y, and has no light. Its glow must be
    // zero, yet its side must still redden.
    suns.direction[1] = {0.999f, 0.045f, 0.0f};
    suns.light[1] = {0.0f, 0.0f, 0.0f};
    sky_suns(suns, full, u);
    EXPECT_EQ(u.sun_glow[1], (std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_GT(u.sun_direction[1][3], 0.3f) << "a sun just set still reddens its side";

    // Straight overhead, a sun has no azimuth; nothing divides by zero.
    suns.direction[0] = {0.0f, -1.0f, 0.0f};
    sky_suns(suns, full, u);
    EXPECT_EQ(u.sun_azimuth[0], (std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f}));
}

TEST(SunsGfx, RotationTurnsPlusZOntoTheSun) {
    const Mat4 id = identity_matrix();
    // A sun on +z needs no rotation, and neither does a direction within single-precision epsilon
    // of +z, which must also return the identity exactly.
    EXPECT_EQ(sun_rotation({0.0f, 0.0f, 1.0f}), id);
    // Within single-precision epsilon of +z counts as +z.
    EXPECT_EQ(sun_rotation({5e-8f, 0.0f, 1.0f}), id);
    Mat4 flip = id;
    flip[0] = flip[5] = flip[10] = -1.0f;
    EXPECT_EQ(sun_rotation({0.0f, 0.0f, -1.0f}), flip);
    EXPECT_EQ(sun_rotation({0.0f, -5e-8f, -1.0f}), flip);

    const float s = std::sqrt(1.0f / 3.0f);
    const std::array<std::array<float, 3>, 4> directions = {
        {{1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {s, -s, s}, {0.6f, 0.0f, -0.8f}}};
    for (const auto& d : directions) {
        const Mat4 m = sun_rotation(d);
        // Column 2 is where +z goes; the columns stay orthonormal.
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(m[8 + r], d[r], 1e-6f);
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) {
                float dot = 0.0f;
                for (int r = 0; r < 3; ++r) dot += m[a * 4 + r] * m[b * 4 + r];
                EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-6f);
            }
        }
    }
}

TEST(SunsGfx, UniformsCarryEachSunsDirectionSizeAndSurfaceColour) {
    const orbit::OrbitSim sim = orbit::OrbitSim::with_default_checkpoint();
    const orbit::WallTime now{std::chrono::seconds(1798002280)};
    const SunsUniforms u = suns_uniforms(sim, now);
    for (std::size_t i = 0; i < 2; ++i) {
        const orbit::Vec3 p = sim.local_position(i, now);
        const double len = orbit::length(p);
        // Column 2 of each sun's rotation is the unit vector along local_position.
        EXPECT_NEAR(u.sun_rotation[i][8], p.x / len, 1e-6);
        EXPECT_NEAR(u.sun_rotation[i][9], p.y / len, 1e-6);
        EXPECT_NEAR(u.sun_rotation[i][10], p.z / len, 1e-6);
        EXPECT_EQ(u.sun_size[i], static_cast<float>(sim.angular_radius_tan(i)));
        const double solid_angle = (1.0 - std::cos(sim.angular_radius(i))) * 2.0 * M_PI;
        // The light colour times luminous efficacy, spread over the disc's solid angle 2π(1 − cos
        // r), times 0.74. It is compared as a ratio within 1e-5.
        const double green =
            sim.light_colour(i)[1] * sim.get_body(i).luminous_efficacy / solid_angle * 0.74;
        EXPECT_NEAR(u.sun_colour[i][1] / green, 1.0, 1e-5);
        EXPECT_EQ(u.sun_colour[i][3], 0.0f);
    }
}

TEST(StarsGfx, CatalogueFailuresCarryTheStarsMessages) {
    qnr::test::TempDir dir("star-catalogue");
    // An empty directory has no vertices file, so opening it fails with the stars' own message.
    auto missing = read_star_catalogue(dir.path());
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "Failed to open star vertices file");

    // Declares three stars and holds two.
    std::vector<std::uint8_t> bytes(8 + 2 * 24, 0);
    const std::uint64_t declared = 3;
    std::memcpy(bytes.data(), &declared, 8);
    qnr::test::write_file(dir.path() / kStarVerticesFile, bytes);
    auto short_file = read_star_catalogue(dir.path());
    ASSERT_FALSE(short_file.has_value());
    EXPECT_EQ(short_file.error().message(), "Failed to deserialize star vertices file");
    ASSERT_NE(short_file.error().cause(), nullptr);

    const std::uint64_t two = 2;
    std::memcpy(bytes.data(), &two, 8);
    // The same bytes with the count set to 2 now parse as two zero-filled stars.
    qnr::test::write_file(dir.path() / kStarVerticesFile, bytes);
    auto whole = read_star_catalogue(dir.path());
    ASSERT_TRUE(whole.has_value()) << whole.error().chained();
    EXPECT_EQ(whole->size(), 2u);
}

}  // namespace
}  // namespace qnr::client
