#include "client/state/sky_sync.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/log.hpp"
#include "tests/orbit/wall_time.hpp"

namespace {

using namespace qnr::client;
using qnr::orbit::OrbitSim;
using qnr::orbit::WallTime;
using qnr::test::at_step;
using ::testing::HasSubstr;

// A game year of 30 s steps.
constexpr std::uint64_t kYear = 10'550'443 / 30;

class SkySyncTest : public ::testing::Test {
  protected:
    SkySyncTest()
        : start(OrbitSim::with_default_checkpoint()),
          sky(Sky{start, false, ForceExposure::None, 0}),
          sync(sky, frames),
          capture([this](const qnr::log::Record& r) {
              if (r.level == qnr::log::Level::Info) info.emplace_back(r.message);
          }) {}

    // The default sky moved on by `steps`, as a checkpoint from the server
    // would bring it.
    OrbitSim later(std::uint64_t steps) const {
        OrbitSim sim = start;
        sim.catch_up(at_step(start.step_count() + steps) + std::chrono::milliseconds(300),
                     {steps, qnr::orbit::CalendarLines::Quiet});
        return sim;
    }
    // What one catch-up under no time limit makes of sim at now.
    static OrbitSim caught_up(OrbitSim sim, WallTime now) {
        sim.catch_up(now, {.calendar_lines = qnr::orbit::CalendarLines::Quiet});
        return sim;
    }
    qnr::orbit::OrbitsimCheckpoint shown() const { return sky.read()->orbit_sim.checkpoint(); }
    // Ticks until the catch-up is done; returns the number of ticks.
    int tick_until_caught_up(WallTime now) {
        int ticks = 0;
        do {
            frames.fetch_add(1);
            sync.tick(now);
            ++ticks;
        } while (sync.catching_up() && ticks < 1'000'000);
        return ticks;
    }

    const OrbitSim start;
    std::atomic<std::uint64_t> frames{0};
    qnr::RwLock<Sky> sky;
    SkySync sync;
    std::vector<std::string> info;
    qnr::log::ScopedCapture capture;
};

TEST_F(SkySyncTest, ACurrentCheckpointIsShownAtOnceAndKeptCurrent) {
    const OrbitSim next = later(10);
    const WallTime now = at_step(next.step_count() + 3) + std::chrono::milliseconds(300);
    sync.offer(next, now);
    EXPECT_TRUE(sky.read()->orbit_synced);
    EXPECT_EQ(shown(), next.checkpoint());
    sync.tick(now);
    EXPECT_FALSE(sync.catching_up());
    EXPECT_EQ(shown(), caught_up(next, now).checkpoint());
}

TEST_F(SkySyncTest, ACheckpointAYearBehindIsCaughtUpOnACopyAndSwappedInWhole) {
    // The server's checkpoint is a year old: the old sky stays on screen,
    // unsynchronised as it was, until the copy has reached the clock.
    const OrbitSim stale = later(5);
    const WallTime now = at_step(stale.step_count() + kYear) + std::chrono::milliseconds(300);
    const auto before = shown();
    sync.offer(stale, now);
    EXPECT_EQ(shown(), before);

    frames.fetch_add(1);
    sync.tick(now);
    ASSERT_TRUE(sync.catching_up()) << "a year in one tick";
    EXPECT_EQ(shown(), before);
    EXPECT_FALSE(sky.read()->orbit_synced);

    const int ticks = 1 + tick_until_caught_up(now);
    EXPECT_EQ(shown(), caught_up(stale, now).checkpoint());
    EXPECT_TRUE(sky.read()->orbit_synced);
    // One line for the whole year, none per day.
    ASSERT_EQ(info.size(), 1u) << ::testing::PrintToString(info);
    EXPECT_THAT(info[0], HasSubstr(fmt::format("Caught the sky up by {} steps (", kYear)));
    EXPECT_THAT(info[0], HasSubstr(fmt::format("; {} frames were presented meanwhile", ticks)));
}

TEST_F(SkySyncTest, ANewerCheckpointSupersedesACatchUpInProgress) {
    const OrbitSim stale = later(5);
    const WallTime now = at_step(stale.step_count() + kYear) + std::chrono::milliseconds(300);
    struct Case {
        const char* what;
        std::uint64_t newer_behind;  // steps behind the clock
    };
    const Case cases[] = {{"a current one", 2}, {"another stale one", kYear / 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sync.offer(stale, now);
        sync.tick(now);
        ASSERT_TRUE(sync.catching_up());

        const OrbitSim newer = later(kYear - c.newer_behind + 5);
        sync.offer(newer, now);
        tick_until_caught_up(now);
        EXPECT_EQ(shown(), caught_up(newer, now).checkpoint());
        // Whatever the first catch-up had reached, it never shows.
        sync.tick(now);
        EXPECT_EQ(shown(), caught_up(newer, now).checkpoint());
    }
}

TEST_F(SkySyncTest, ASynchronisedSkyFarBehindTheClockIsCaughtUpOnACopyToo) {
    // After a suspend the sky's own simulation is days behind.
    sync.offer(start, at_step(start.step_count()));
    const WallTime now = at_step(start.step_count() + kYear) + std::chrono::milliseconds(300);
    sync.tick(now);
    ASSERT_TRUE(sync.catching_up());
    EXPECT_EQ(shown(), start.checkpoint());
    tick_until_caught_up(now);
    EXPECT_EQ(shown(), caught_up(start, now).checkpoint());
}

}  // namespace
