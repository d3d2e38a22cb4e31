/*
 * Checks that an orbit simulation's checkpoint survives saving and loading. It also checks that a
 * damaged or missing state file is reported and that Simulation::resume then starts from the
 * built-in default checkpoint. Finally it checks that catching up in bounded slices lands on the
 * same step and body positions as one catch_up. The fixture tests write into their own temporary
 * directory, and at_step turns a step count into the wall time that step is due.
 */
#include "server/sim_store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/log.hpp"
#include "orbit/orbitsim/orbit_sim.hpp"
#include "server/simulation.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using qnr::orbit::OrbitSim;
using qnr::server::Simulation;

class SimStoreTest : public ::testing::Test {
  protected:
    qnr::test::TempDir temp{"qnr-sim-test"};
    const fs::path& dir = temp.path();
};

// Step n falls n × 1250 ms after the game clock's epoch, which is first cast to WallTime's
// duration; step 1000 lands 1,250,000 ms past it.
qnr::orbit::WallTime at_step(std::uint64_t step) {
    const auto epoch =
        std::chrono::time_point_cast<qnr::orbit::WallTime::duration>(qnr::orbit::GameClock{}.epoch);
    return epoch + std::chrono::milliseconds(step * 1250);
}

TEST_F(SimStoreTest, StateRoundTripsAndResumes) {
    OrbitSim sim = OrbitSim::with_default_checkpoint();
    // The extra millisecond puts the instant just past the boundary of the step 1000 ahead, not
    // exactly on it.
    sim.catch_up(at_step(sim.step_count() + 1000) + std::chrono::milliseconds(1));
    const fs::path path = dir / "server.key.orbit";
    ASSERT_TRUE(qnr::server::save_state(path, sim.checkpoint()));
    // Saving must leave no temporary sibling of the state file behind.
    EXPECT_FALSE(fs::exists(dir / "server.key.orbit.tmp"));

    auto loaded = qnr::server::load_state(path);
    // load_state has two layers: the outer result fails on a bad file, and the inner optional is
    // empty when there is no file at all, as the check at the end shows.
    ASSERT_TRUE(loaded) << loaded.error().chained();
    ASSERT_TRUE(loaded->has_value());
    EXPECT_EQ(**loaded, sim.checkpoint());
    EXPECT_EQ(Simulation::resume(path).sim().checkpoint(), sim.checkpoint());

    auto missing = qnr::server::load_state(dir / "none");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->has_value());
}

TEST_F(SimStoreTest, DamagedStateIsRejectedAndTheBuiltInCheckpointServes) {
    OrbitSim sim = OrbitSim::with_default_checkpoint();
    std::vector<std::uint8_t> good = qnr::server::encode_state(sim.checkpoint());
    auto three_bodies = sim.checkpoint();
    three_bodies.position_meters.pop_back();
    auto infinite = sim.checkpoint();
    infinite.velocity_mps[2].y = std::numeric_limits<double>::infinity();

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    // Each case's reason is a substring that must appear in the chained error text; the truncated
    // case cuts five bytes off a good encoding, and the huge one is 100,000 zero bytes.
    const Case cases[] = {
        {"empty", {}, "tag is missing"},
        {"other tag", std::vector<std::uint8_t>(good.size(), 'x'), "tag is missing"},
        {"truncated", std::vector<std::uint8_t>(good.begin(), good.end() - 5), "does not decode"},
        {"three bodies", qnr::server::encode_state(three_bodies), "3 positions and 4 velocities"},
        {"infinite", qnr::server::encode_state(infinite), "not finite"},
        {"huge", std::vector<std::uint8_t>(100000, 0), "far too large"},
    };
    std::vector<std::string> lines;
    // Only records from targets under qnr_server are kept, and the loop must log at least one of
    // them.
    qnr::log::ScopedCapture capture([&](const qnr::log::Record& r) {
        if (r.target.starts_with("qnr_server")) lines.emplace_back(r.message);
    });
    const fs::path path = dir / "state";
    for (const Case& c : cases) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(c.bytes.data()),
                   static_cast<std::streamsize>(c.bytes.size()));
        auto loaded = qnr::server::load_state(path);
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_NE(loaded.error().chained().find(c.reason), std::string::npos)
            << loaded.error().chained();
        // A rejected file still lets resume start, from the default checkpoint.
        EXPECT_EQ(Simulation::resume(path).sim().checkpoint(), sim.checkpoint()) << c.name;
    }
    EXPECT_FALSE(lines.empty());
}

TEST(Simulation, SlicesReachTheSameStepAsOneCatchUp) {
    const OrbitSim start = OrbitSim::with_default_checkpoint();
    const auto now = at_step(start.step_count() + 25'000) + std::chrono::milliseconds(300);
    Simulation sliced(start);
    EXPECT_EQ(sliced.target_step(now), start.step_count() + 25'000);
    EXPECT_FALSE(sliced.current(now));
    int slices = 0;
    while (!sliced.advance(now, 10'000)) ++slices;
    EXPECT_EQ(slices, 2);
    EXPECT_TRUE(sliced.current(now));

    OrbitSim whole = start;
    whole.catch_up(now);
    EXPECT_EQ(sliced.sim().step_count(), whole.step_count());
    // The integration does not depend on the wall clock, so the bodies agree
    // bit for bit; only the calendar's day angle sees each slice's instant.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sliced.sim().get_body(i).position, whole.get_body(i).position);
    }
}

}  // namespace
