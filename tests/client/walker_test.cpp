#include "client/state/walker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using qnr::client::Pose;
using qnr::client::Walker;
using namespace std::chrono_literals;

const auto kStart = Walker::Clock::time_point{} + 1000s;
auto flat = [](float, float) { return 30.0f; };

Walker holding(std::uint8_t keys, Pose pose = {}) {
    Walker w(kStart);
    w.keys = keys;
    w.pose = pose;
    return w;
}

TEST(Walker, MovesTurnsAndTiltsAtItsSpeeds) {
    const float pi = std::numbers::pi_v<float>;
    struct Case {
        const char* name;
        std::uint8_t keys;
        Pose from;
        Pose expected;
    } cases[] = {
        {"forward along +z", 1u << 0, {}, {0, 30, 15, 0, 0}},
        {"backward", 1u << 1, {}, {0, 30, -15, 0, 0}},
        {"forward at yaw pi/2 goes to -x", 1u << 0, {0, 0, 0, 0, pi / 2}, {-15, 30, 0, 0, pi / 2}},
        {"strafe left goes to -x", 1u << 4, {}, {-15, 30, 0, 0, 0}},
        {"strafe right goes to +x", 1u << 5, {}, {15, 30, 0, 0, 0}},
        {"turn left increases yaw", 1u << 2, {}, {0, 30, 0, 0, 1.6f}},
        {"turn right", 1u << 3, {}, {0, 30, 0, 0, -1.6f}},
        {"tilt up", 1u << 6, {0, 0, 0, -1, 0}, {0, 30, 0, 0.6f, 0}},
        {"tilt down", 1u << 7, {0, 0, 0, 1, 0}, {0, 30, 0, -0.6f, 0}},
        {"W and S cancel", 0b11, {}, {0, 30, 0, 0, 0}},
        {"A and D cancel", 0b1100, {}, {0, 30, 0, 0, 0}},
        {"Q and E cancel", 0b110000, {}, {0, 30, 0, 0, 0}},
        {"PgUp and PgDown cancel", 0b11000000, {}, {0, 30, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Pose p = holding(c.keys, c.from).current_pose(kStart + 1s, flat);
        EXPECT_NEAR(p.x, c.expected.x, 1e-5f) << c.name;
        EXPECT_EQ(p.y, c.expected.y) << c.name;
        EXPECT_NEAR(p.z, c.expected.z, 1e-5f) << c.name;
        EXPECT_NEAR(p.pitch, c.expected.pitch, 1e-6f) << c.name;
        EXPECT_NEAR(p.yaw, c.expected.yaw, 1e-6f) << c.name;
    }
}

TEST(Walker, PitchClampsExactlyAtAQuarterTurn) {
    EXPECT_EQ(holding(1u << 6).current_pose(kStart + 2s, flat).pitch, 1.5707964f);
    EXPECT_EQ(holding(1u << 7).current_pose(kStart + 2s, flat).pitch, -1.5707964f);
}

TEST(Walker, YawStaysWithinAFullTurn) {
    for (auto held : {10s, 100s, 1000s}) {
        const float left = holding(1u << 2).current_pose(kStart + held, flat).yaw;
        const float right = holding(1u << 3).current_pose(kStart + held, flat).yaw;
        EXPECT_LT(left, 6.2831855f);
        EXPECT_GE(left, 0.0f);
        EXPECT_GT(right, -6.2831855f);
        EXPECT_LE(right, 0.0f);
    }
}

TEST(Walker, KeyEventsStoreThePoseAndTheGroundGivesTheHeight) {
    Walker w(kStart);
    auto slope = [](float x, float z) { return x + 2 * z; };
    w.set_key(0, true, kStart + 1s, slope);
    EXPECT_EQ(w.pose, (Pose{0, 0, 0, 0, 0}));  // nothing held before
    w.set_key(0, true, kStart + 2s, slope);    // key repeat integrates
    EXPECT_FLOAT_EQ(w.pose.z, 15.0f);
    w.set_key(0, false, kStart + 3s, slope);
    EXPECT_FLOAT_EQ(w.pose.z, 30.0f);
    EXPECT_FLOAT_EQ(w.pose.y, 60.0f);
    EXPECT_EQ(w.keys, 0);
    // Nothing held: the shown pose stays put.
    EXPECT_EQ(w.current_pose(kStart + 10s, slope), w.pose);
    // A clock that seems to run back moves nothing.
    w.keys = 1;
    EXPECT_EQ(w.current_pose(kStart, slope).z, 30.0f);
}

// Beyond the height field the ground is drawn as a flat plane while the
// height under the walker would no longer match it, so the walker stops at
// the field's edge and slides along it. Held for 30 s (450 units, further
// than any edge from the middle) at several angles; the ground given here is
// a slope that tells where it was asked.
TEST(Walker, StopsAtTheEdgeOfTheTerrainAndSlidesAlongIt) {
    using qnr::client::kWalkMaxX;
    using qnr::client::kWalkMaxZ;
    using qnr::client::kWalkMinX;
    using qnr::client::kWalkMinZ;
    const float pi = std::numbers::pi_v<float>;
    auto slope = [](float x, float z) { return 0.01f * x - 0.02f * z; };
    struct Case {
        const char* name;
        std::uint8_t keys;
        Pose from;
        float x, z;  // expected; NAN: sliding, checked below
    } cases[] = {
        {"straight at +z", 1u << 0, {0, 0, 0, 0, 0}, 0.0f, kWalkMaxZ},
        {"straight at -z", 1u << 0, {0, 0, 0, 0, pi}, 0.0f, kWalkMinZ},
        {"straight at -x", 1u << 0, {0, 0, 0, 0, pi / 2}, kWalkMinX, 0.0f},
        {"backward at +x", 1u << 1, {0, 0, 0, 0, pi / 2}, kWalkMaxX, 0.0f},
        {"strafing at +x", 1u << 5, {}, kWalkMaxX, 0.0f},
        {"into the +x +z corner", 1u << 0, {0, 0, 0, 0, -pi / 4}, kWalkMaxX, kWalkMaxZ},
        {"into the -x -z corner", 1u << 0, {0, 0, 0, 0, 3 * pi / 4}, kWalkMinX, kWalkMinZ},
        // 0.3 rad off the +z normal: 450 sin 0.3 = 133 units along the edge.
        {"slanting into +z slides along it",
         1u << 0,
         {0, 0, 0, 0, 0.3f},
         -450.0f * std::sin(0.3f),
         kWalkMaxZ},
        {"slanting into -x slides along it",
         1u << 0,
         {0, 0, 100, 0, pi / 2 + 0.2f},
         kWalkMinX,
         100.0f - 450.0f * std::sin(0.2f)},
        {"standing outside (a pinned pose): put on the field",
         0,
         {400, 0, -900, 0, 0},
         kWalkMaxX,
         kWalkMinZ},
    };
    for (const auto& c : cases) {
        Walker w = holding(c.keys, c.from);
        const Pose p = w.current_pose(kStart + 30s, slope);
        EXPECT_NEAR(p.x, c.x, 1e-2f) << c.name;
        EXPECT_NEAR(p.z, c.z, 1e-2f) << c.name;
        EXPECT_EQ(p.y, slope(p.x, p.z)) << c.name;
        // Key events store the pose, so the next step starts inside too.
        w.set_key(0, false, kStart + 30s, slope);
        EXPECT_EQ(w.pose.x, p.x) << c.name;
        EXPECT_EQ(w.pose.z, p.z) << c.name;
    }
}

// The walker's bounds lie on the height field, inside the strip where its
// height query still reads samples (it answers the base height beyond).
TEST(Walker, BoundsLieInsideTheHeightField) {
    EXPECT_GT(qnr::client::kWalkMinX, -256.5f);
    EXPECT_LT(qnr::client::kWalkMaxX, 255.5f);
    EXPECT_GT(qnr::client::kWalkMinZ, -255.5f);
    EXPECT_LT(qnr::client::kWalkMaxZ, 256.5f);
}

}  // namespace
