#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "common/log.hpp"
#include "common/panic.hpp"
#include "orbit/nbody.hpp"
#include "orbit/orbitsim/drift.hpp"
#include "orbit/orbitsim/light.hpp"
#include "orbit/orbitsim/orbit_sim.hpp"
#include "wall_time.hpp"

namespace qnr::orbit {
namespace {

using test::at_step;

TEST(NBody, TwoBodyStepMovesTheLightBodyTowardTheHeavyOne) {
    Bodies bodies = initial_bodies();
    for (Body& b : bodies) b.mass = 0.0;
    bodies[0].mass = 1e30;
    bodies[0].position = {0.0, 0.0, 0.0};
    bodies[1].position = {1e9, 0.0, 0.0};
    bodies[1].velocity = {0.0, 5.0, 0.0};
    // Massless and far away: they must not disturb the pair.
    bodies[2].position = {0.0, 1e15, 0.0};
    bodies[3].position = {0.0, -1e15, 0.0};

    const Vec3 p1 = bodies[1].position;
    semi_implicit_euler_step(bodies, 30.0);

    EXPECT_NEAR(bodies[1].velocity.x, -2002.224, 2002.224 * 1e-12);
    EXPECT_EQ(bodies[1].velocity.y, 5.0);
    EXPECT_EQ(bodies[1].velocity.z, 0.0);
    // Semi-implicit: the position moves with the new velocity.
    EXPECT_EQ(bodies[1].position, p1 + bodies[1].velocity * 30.0);
    EXPECT_EQ(bodies[0].velocity, (Vec3{0.0, 0.0, 0.0}));
    EXPECT_EQ(bodies[0].position, (Vec3{0.0, 0.0, 0.0}));
}

TEST(OrbitSim, CatchUpStepsWhileTheGameTimeIsPastTheNextStep) {
    using namespace std::chrono;
    struct Case {
        nanoseconds wall;  // after the epoch; 1.25 s of wall clock is one 30 s step
        std::uint64_t steps;
    };
    const Case cases[] = {
        {nanoseconds(12'541'666'667), 10},  // game time 10 dt + 1 s
        {milliseconds(12'500), 9},          // exactly 10 dt
        {milliseconds(1'250), 0},           // exactly 1 dt
        {seconds(0), 0},
    };
    for (const Case& c : cases) {
        OrbitSim sim = OrbitSim::with_default_checkpoint();
        OrbitsimCheckpoint cp = sim.checkpoint();
        cp.step = 0;
        ASSERT_TRUE(sim.apply_checkpoint(cp));
        sim.catch_up(test::after_epoch(c.wall));
        EXPECT_EQ(sim.step_count(), c.steps) << c.wall.count() << " ns";
    }
}

TEST(OrbitSim, CatchUpMatchesSingleStepsBitForBit) {
    // The server and the client must reach the same bits whether the steps
    // come in one catch-up or one at a time. A catch-up skips the day angle
    // where it cannot matter; single steps evaluate it every time. Over 111
    // days (a new year falls among them) both count the same days and years
    // and log the same calendar lines.
    std::vector<std::string> lines;
    log::ScopedCapture capture([&](const log::Record& r) {
        if (r.level == log::Level::Info) lines.emplace_back(r.message);
    });
    OrbitSim a = OrbitSim::with_default_checkpoint();
    OrbitSim b = a;
    const std::uint64_t start = a.step_count();
    const std::uint64_t steps = 320'000;

    a.catch_up(at_step(start + steps) + std::chrono::milliseconds(300));
    ASSERT_EQ(a.step_count(), start + steps);
    const std::vector<std::string> caught_up = std::move(lines);
    lines.clear();
    for (std::uint64_t i = 0; i < steps; ++i) b.step();

    EXPECT_EQ(a.checkpoint(), b.checkpoint());
    EXPECT_EQ(caught_up, lines);
    EXPECT_GE(caught_up.size(), 110u);
    EXPECT_EQ(a.lap_data().year, 11u);
    EXPECT_EQ(a.lap_data().abs_day, 1118u + 111u);
}

TEST(OrbitSim, ACatchUpInQuietSlicesReachesTheBitsOfOneCatchUp) {
    // The client walks a stale checkpoint up to the clock a slice at a time,
    // without a calendar line per day; it must end where one catch-up ends.
    std::vector<std::string> lines;
    log::ScopedCapture capture([&](const log::Record& r) {
        if (r.level == log::Level::Info) lines.emplace_back(r.message);
    });
    OrbitSim whole = OrbitSim::with_default_checkpoint();
    OrbitSim sliced = whole;
    const std::uint64_t start = whole.step_count();
    const std::uint64_t steps = 20 * 2880 + 17;
    const WallTime now = at_step(start + steps) + std::chrono::milliseconds(300);
    EXPECT_EQ(sliced.steps_behind(now), steps);

    EXPECT_TRUE(whole.catch_up(now));
    EXPECT_GE(lines.size(), 20u);
    lines.clear();
    std::uint64_t slices = 0;
    for (bool done = false; !done; ++slices) {
        done = sliced.catch_up(now, {997, CalendarLines::Quiet});
    }
    EXPECT_EQ(slices, (steps + 996) / 997);
    EXPECT_EQ(sliced.checkpoint(), whole.checkpoint());
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(sliced.steps_behind(now), 0u);

    // Ahead of the clock there is nothing to do, in any slice.
    EXPECT_EQ(sliced.steps_behind(at_step(start)), 0u);
    EXPECT_TRUE(sliced.catch_up(at_step(start), {0}));
    EXPECT_EQ(sliced.checkpoint(), whole.checkpoint());
}

TEST(OrbitSim, DayAngleIsTheLiteralPlanetMatrixProduct) {
    // Steps take the surface point from the rotation columns alone; that
    // must be the bits of the full planet-matrix product at every position
    // Albedna passes through.
    OrbitSim sim = OrbitSim::with_default_checkpoint();
    for (int i = 0; i < 3000; ++i) {
        const Vec3 planet = sim.get_body(kAlbedna).position;
        const Vec3 surface = sim.planet_model_at(sim.state_time())
                                 .transform_point({sim.get_body(kAlbedna).radius, 0.0, 0.0});
        const double literal = wrap_atan2(surface.z - planet.z, surface.x - planet.x);
        ASSERT_EQ(sim.calendar_angles().day, literal) << "step " << i;
        sim.step();
    }
}

TEST(OrbitSim, CalendarCountsTheDaysOfACatchUp) {
    // Ten days of 86400 simulated seconds (2880 steps each), once in a
    // single catch-up as after a stale checkpoint, and once frame by frame.
    OrbitSim sim = OrbitSim::with_default_checkpoint();
    OrbitSim ticked = sim;
    const std::uint64_t start = sim.step_count();
    const LapData lap = sim.lap_data();
    const std::uint64_t steps = 10 * 2880;

    sim.catch_up(at_step(start + steps) + std::chrono::milliseconds(1));
    EXPECT_EQ(sim.lap_data().abs_day, lap.abs_day + 10);
    EXPECT_EQ(sim.lap_data().year_day, lap.year_day + 10);
    // The clock was reset at each new day (a day of Albedna is about 86460 s).
    EXPECT_LT(sim.lap_data().day_seconds, 86500u);

    for (std::uint64_t i = 1; i <= steps; ++i) {
        ticked.catch_up(at_step(start + i) + std::chrono::milliseconds(700));
    }
    EXPECT_EQ(ticked.checkpoint(), sim.checkpoint());
}

TEST(OrbitSim, BadBodyIndexIsAProgrammingError) {
    OrbitSim sim;
    try {
        (void)sim.get_body(4);
        FAIL() << "no panic";
    } catch (const Panic& p) {
        EXPECT_STREQ(p.what(), "Bad index passed into OrbitSim::get_body(): 4");
    }
    try {
        (void)sim.get_body_mut(7);
        FAIL() << "no panic";
    } catch (const Panic& p) {
        EXPECT_STREQ(p.what(), "Bad index passed into OrbitSim::get_body_mut(): 7");
    }
    EXPECT_THROW((void)sim.distance(4), Panic);
}

TEST(VisibleDiscFraction, Boundaries) {
    constexpr double half_pi = std::numbers::pi / 2.0;
    constexpr double r = 0.01;
    struct Case {
        double e;
        double expected;
        double tolerance;
    };
    const Case cases[] = {
        {half_pi + r + 1e-9, 0.0, 0.0},     // wholly below
        {half_pi + r - 1e-12, 0.0, 1e-6},   // a sliver above: continuous at the edge
        {half_pi - r - 1e-9, 1.0, 0.0},     // wholly above
        {half_pi - r + 1e-12, 1.0, 1e-6},   // a sliver below
        {half_pi, 0.5, 1e-15},              // centre on the horizon
        {half_pi - r / 2.0, 0.8045, 1e-4},  // most of it above
        {half_pi + r / 2.0, 0.1955, 1e-4},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(visible_disc_fraction(c.e, r), c.expected, c.tolerance) << "e = " << c.e;
    }
}

TEST(OrbitSim, BodyAtZenithIsWhollyVisibleAndAtNadirHidden) {
    OrbitSim sim = OrbitSim::with_default_checkpoint();
    const WallTime now = at_step(sim.step_count());
    // sky_orientation takes world directions to local ones; its conjugate
    // finds the world direction of the local zenith (-y).
    Quat q = sim.sky_orientation(now);
    const Quat back{-q.x, -q.y, -q.z, q.w};
    const Vec3 zenith = back.rotate({0.0, -1.0, 0.0});
    const Vec3 planet = sim.get_body(kAlbedna).position;

    sim.get_body_mut(kNebutia).position = planet + zenith * 1e12;
    EXPECT_LT(sim.zenith_angle(kNebutia, now), 1e-5);
    EXPECT_EQ(sim.visible_fraction(kNebutia, now), 1.0);

    sim.get_body_mut(kNebutia).position = planet - zenith * 1e12;
    EXPECT_GT(sim.zenith_angle(kNebutia, now), std::numbers::pi - 1e-5);
    EXPECT_EQ(sim.visible_fraction(kNebutia, now), 0.0);
}

TEST(OrbitSim, SunLight) {
    OrbitSim sim;
    sim.get_body_mut(kSongi).position = {1e11, 0.0, 0.0};
    EXPECT_NEAR(sim.illuminance(kSongi), 6487.37f, 0.01f);
    EXPECT_DOUBLE_EQ(sim.distance(kSongi), 1e11);
    EXPECT_DOUBLE_EQ(sim.angular_radius_tan(kSongi), 1.281111e9 / 1e11);
    EXPECT_DOUBLE_EQ(sim.angular_radius(kSongi), std::atan(1.281111e9 / 1e11));

    // The colour carries the illuminance: its components sum to it.
    const auto rgb = sim.light_colour(kSongi);
    EXPECT_NEAR(rgb[0] + rgb[1] + rgb[2], sim.illuminance(kSongi), 0.01f);
    EXPECT_GT(rgb[2], rgb[0]);  // 8590 K is bluish
}

TEST(BlackBody, ColourOfTemperature) {
    const auto white = black_body_rgb(6500);
    ASSERT_TRUE(white);
    for (float c : *white) EXPECT_NEAR(c, 1.0f / 3.0f, 0.02f);
    EXPECT_NEAR((*white)[0] + (*white)[1] + (*white)[2], 1.0f, 1e-6f);

    const auto sarbi = black_body_rgb(3956);  // the cooler band of the fit
    ASSERT_TRUE(sarbi);
    EXPECT_NEAR((*sarbi)[0], 0.49696f, 1e-4f);
    EXPECT_NEAR((*sarbi)[1], 0.32108f, 1e-4f);
    EXPECT_NEAR((*sarbi)[2], 0.18195f, 1e-4f);

    const auto ember = black_body_rgb(2000);  // the coolest band
    ASSERT_TRUE(ember);
    EXPECT_GT((*ember)[0], (*ember)[1]);
    EXPECT_GT((*ember)[1], (*ember)[2]);

    EXPECT_FALSE(black_body_rgb(1666));
    EXPECT_FALSE(black_body_rgb(25001));
    EXPECT_FALSE(black_body_rgb(288));  // the planets have no colour
    EXPECT_TRUE(black_body_rgb(1667));
    EXPECT_TRUE(black_body_rgb(25000));
}

// The drift the client logs per checkpoint: measured at a common step, only
// over the bodies the checkpoint named, and not at all past the step bound.
TEST(Drift, IsMeasuredAtACommonStepOverTheListedBodiesOnly) {
    const OrbitSim local = OrbitSim::with_default_checkpoint();
    OrbitSim ahead = local;
    for (int i = 0; i < 10; ++i) ahead.step();
    // The same history, merely further on: no drift at all.
    EXPECT_EQ(drift(local, ahead, kBodyCount), 0.0);
    EXPECT_EQ(drift(ahead, local, kBodyCount), 0.0);

    OrbitSim moved = local;
    moved.get_body_mut(3).position.x += 1000.0;
    EXPECT_NEAR(*drift(local, moved, kBodyCount), 1000.0, 1e-6);
    EXPECT_EQ(drift(local, moved, 3), 0.0) << "a body the checkpoint left out is not measured";

    OrbitSim far = local;
    for (std::uint64_t i = 0; i <= kDriftSteps; ++i) far.step();
    EXPECT_FALSE(drift(local, far, kBodyCount).has_value());
    EXPECT_TRUE(drift(local, far, kBodyCount, kDriftSteps + 1).has_value());
}

}  // namespace
}  // namespace qnr::orbit
