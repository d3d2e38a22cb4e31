#include "orbit/orbitsim/transforms.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "common/panic.hpp"
#include "orbit/orbitsim/orbit_sim.hpp"
#include "wall_time.hpp"

namespace qnr::orbit {
namespace {

using namespace std::chrono;

constexpr double kSqrtHalf = 0.7071067811865476;

void expect_quat_near(const Quat& a, const Quat& b, double tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}

// Instants spread over years, including a non-whole second.
const WallTime kInstants[] = {
    test::epoch(),
    test::at_step(3220242),
    sys_days{year{2026} / 12 / 13} + hours(8) + milliseconds(123),
    sys_days{year{2031} / 2 / 28} + nanoseconds(999'999'999),
};

TEST(RotationBetween, Cases) {
    struct Case {
        Vec3 u, v;
        std::optional<Quat> expected;
    };
    const Vec3 axis{0.0, -0.9578262852211513, -0.2873478855663454};
    const Case cases[] = {
        {{1, 0, 0}, {1, 0, 0}, Quat::identity()},
        {axis, axis, Quat::identity()},
        // Equal within rounding counts as equal.
        {{1, 0, 0}, {std::nextafter(1.0, 2.0), 1e-17, 0}, Quat::identity()},
        {{1, 0, 0}, {0, 1, 0}, Quat{0, 0, kSqrtHalf, kSqrtHalf}},
        {{0, 1, 0}, {1, 0, 0}, Quat{0, 0, -kSqrtHalf, kSqrtHalf}},
        {{1, 0, 0}, {-1, 0, 0}, std::nullopt},
        {{0, -1, 0}, {0, 1, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto q = rotation_between(c.u, c.v);
        ASSERT_EQ(q.has_value(), c.expected.has_value());
        if (!q) continue;
        expect_quat_near(*q, *c.expected, 1e-15);
        EXPECT_TRUE(q->is_unit());
    }
    // Not a special case: the rotation really takes u to v.
    const auto tilt = rotation_between(kReferencePole, axis);
    ASSERT_TRUE(tilt);
    const Vec3 turned = tilt->rotate(kReferencePole);
    EXPECT_NEAR(turned.x, axis.x, 1e-15);
    EXPECT_NEAR(turned.y, axis.y, 1e-15);
    EXPECT_NEAR(turned.z, axis.z, 1e-15);
}

TEST(Quaternions, FixedValuesAndProducts) {
    EXPECT_EQ(Quat::rotation_x(-std::numbers::pi / 2.0), kAxisSwapX);
    EXPECT_EQ(Quat::rotation_y(std::numbers::pi / 2.0), kAxisSwapY);
    EXPECT_TRUE(galaxy_orientation().is_unit());

    // The Hamilton product composes: qz(a) * qz(b) = qz(a + b).
    expect_quat_near(Quat::rotation_z(0.3) * Quat::rotation_z(0.4), Quat::rotation_z(0.7), 1e-15);
    // Products are normalised, so drift does not accumulate.
    Quat q = Quat::identity();
    for (int i = 0; i < 100000; ++i) q = q * Quat::rotation_y(0.001);
    EXPECT_TRUE(q.is_unit());
    // A product of non-rotations is a broken invariant.
    EXPECT_THROW((void)(Quat{0, 0, 0, 0} * Quat{0, 0, 0, 0}), Panic);
}

TEST(Frames, PlanetModelTimesInverseIsIdentity) {
    const OrbitSim sim = OrbitSim::with_default_checkpoint();
    for (const WallTime& t : kInstants) {
        const Mat4 m = sim.planet_model(t) * sim.planet_inverse(t);
        const Mat4 id = Mat4::identity();
        for (int c = 0; c < 4; ++c) {
            // Translation is of the order of 5e11 m: rounding is relative to it.
            const double tolerance = c == 3 ? 1e-3 : 1e-14;
            EXPECT_NEAR(m.cols[c].x, id.cols[c].x, tolerance);
            EXPECT_NEAR(m.cols[c].y, id.cols[c].y, tolerance);
            EXPECT_NEAR(m.cols[c].z, id.cols[c].z, tolerance);
            EXPECT_NEAR(m.cols[c].w, id.cols[c].w, tolerance);
        }
    }
}

TEST(Frames, RotationRepeatsAfterOneRotationPeriod) {
    const OrbitSim sim = OrbitSim::with_default_checkpoint();
    // 85698 simulated seconds are 85698 / 24 = 3570.75 s of wall clock.
    const auto period = microseconds(3'570'750'000);
    for (const WallTime& t : kInstants) {
        const double a = sim.rotation_angle(t);
        const double b = sim.rotation_angle(t + period);
        EXPECT_GE(a, 0.0);
        EXPECT_LT(a, 2.0 * std::numbers::pi);
        // Equal modulo a whole turn (either may sit just below 2pi).
        EXPECT_NEAR(std::remainder(a - b, 2.0 * std::numbers::pi), 0.0, 1e-8);
        // A quarter period is a quarter turn.
        const double c = sim.rotation_angle(t + period / 4);
        EXPECT_NEAR(std::remainder(c - a - std::numbers::pi / 2.0, 2.0 * std::numbers::pi), 0.0,
                    1e-8);
    }
}

TEST(Frames, SkyOrientationIsTheRotationOfObserverTimesInverse) {
    const OrbitSim sim = OrbitSim::with_default_checkpoint();
    const Vec3 directions[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.6, -0.48, 0.64}};
    for (const WallTime& t : kInstants) {
        const Mat4 frame = sim.observer_frame() * sim.planet_inverse(t);
        const Quat q = sim.sky_orientation(t);
        EXPECT_TRUE(q.is_unit());
        for (const Vec3& d : directions) {
            const Vec3 expected = frame.transform_vector(d);
            const Vec3 got = q.rotate(d);
            EXPECT_NEAR(got.x, expected.x, 1e-14);
            EXPECT_NEAR(got.y, expected.y, 1e-14);
            EXPECT_NEAR(got.z, expected.z, 1e-14);
        }
    }
}

TEST(Frames, ObserverStandsOnTheSurfaceWithTheSpinAxisAtItsLatitude) {
    const OrbitSim sim = OrbitSim::with_default_checkpoint();
    const double r = sim.get_body(kAlbedna).radius;
    for (const WallTime& t : kInstants) {
        const Mat4 frame = sim.observer_frame() * sim.planet_inverse(t);
        // Albedna's centre lies one radius straight below the observer.
        const Vec3 centre = frame.transform_point(sim.get_body(kAlbedna).position);
        EXPECT_NEAR(centre.x, 0.0, 1e-3);
        EXPECT_NEAR(centre.y, r, 1e-3);
        EXPECT_NEAR(centre.z, 0.0, 1e-3);
        // The spin axis stands 30 degrees above the horizon (latitude 30;
        // -y is up).
        const Vec3 pole = frame.transform_vector(sim.get_body(kAlbedna).rotation_axis);
        EXPECT_NEAR(pole.y, -0.5, 1e-12);
    }
}

}  // namespace
}  // namespace qnr::orbit
