#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/log.hpp"
#include "orbit/orbitsim/orbit_sim.hpp"
#include "wall_time.hpp"

namespace qnr::orbit {
namespace {

using namespace std::chrono;

TEST(Calendar, AdvanceOverOneStep) {
    struct Case {
        const char* what;
        CalendarAngles before, after;
        LapData expected;
        bool new_year, new_day;
    };
    const LapData start{10, 1118, 20, 15270};
    const Case cases[] = {
        {"quiet step", {1.0, 2.0}, {1.001, 2.001}, {10, 1118, 20, 15300}, false, false},
        {"day angle passes the year angle",
         {1.0, 0.999},
         {1.001, 1.002},
         {10, 1119, 21, 0},
         false,
         true},
        {"year angle passes 3pi/2", {4.70, 1.0}, {4.72, 1.0}, {11, 1118, 0, 15300}, true, false},
        {"new year and new day together", {4.70, 4.69}, {4.72, 4.73}, {11, 1119, 1, 0}, true, true},
        // D1 wraps past 2pi and is lifted; A1 is not small, so the chain stops
        // there, and the spread of 0.2331 lets the day begin.
        {"wrap example", {6.2, 6.1}, {6.25, 0.05}, {10, 1119, 21, 0}, false, true},
        // Both after-angles wrapped: D1 and A1 are lifted, A0 is not small.
        {"both wrapped", {6.27, 6.2}, {0.01, 0.02}, {10, 1119, 21, 0}, false, true},
        // Still spread after the lifts: no day, only time.
        {"too far apart", {1.0, 4.0}, {1.001, 4.5}, {10, 1118, 20, 15300}, false, false},
        // A constant day angle can never pass a growing year angle.
        {"constant day angle", {1.0, 1.005}, {1.01, 1.005}, {10, 1118, 20, 15300}, false, false},
    };
    for (const Case& c : cases) {
        LapData lap = start;
        const CalendarChange change = advance_calendar(lap, c.before, c.after, 30);
        EXPECT_EQ(lap, c.expected) << c.what;
        EXPECT_EQ(change.new_year, c.new_year) << c.what;
        EXPECT_EQ(change.new_day, c.new_day) << c.what;
    }
}

TEST(Calendar, Seasons) {
    struct Case {
        std::uint32_t seconds;  // year_day * 86400 + day_seconds + elapsed
        Season season;
        float progress;
    };
    const Case cases[] = {
        {0, Season::Winter, 0.5f},        {1055044, Season::Winter, 0.9f},  // v = 0.1
        {1318806, Season::Spring, 0.0f},                                    // v = 0.125
        {5275222, Season::Summer, 0.5f},                                    // v = 0.5
        {7912833, Season::Autumn, 0.5f},                                    // v = 0.75
        {9495399, Season::Winter, 0.1f},                                    // v = 0.9
        {20000000, Season::Winter, 0.5f},                                   // v clamps to 1
    };
    for (const Case& c : cases) {
        const auto [season, progress] = season_at(LapData{0, 0, 0, 0}, c.seconds);
        EXPECT_EQ(season, c.season) << c.seconds;
        EXPECT_NEAR(progress, c.progress, 2e-6f) << c.seconds;
    }
    // Counters from a hostile checkpoint saturate instead of wrapping around.
    EXPECT_EQ(season_at(LapData{0, 0, 0xFFFFFFFF, 0xFFFFFFFF}, 0xFFFFFFFF).first, Season::Winter);
    EXPECT_EQ(time_of_day_at(LapData{0, 0, 0, 0xFFFFFFFF}, 10).hours, 0xFFFFFFFFu / 3600);
}

TEST(Calendar, DefaultCheckpointDate) {
    const OrbitSim sim = OrbitSim::with_default_checkpoint();
    // The game time of exactly the checkpoint's step: nothing elapsed.
    const WallTime now = test::at_step(sim.step_count());
    EXPECT_EQ(sim.elapsed_seconds(now), 0u);
    EXPECT_EQ(sim.date_string(now), "Year 10, Day 20 [Spring] 04:14:30");
    const auto [season, progress] = sim.season(now);
    EXPECT_EQ(season, Season::Spring);
    EXPECT_NEAR(progress, (1743270.0f / 10550443.0f - 0.125f) * 4.0f, 1e-6f);

    // Unstepped, the clock still moves with the wall clock: 1 s of wall
    // clock is 24 simulated seconds.
    EXPECT_EQ(sim.time_of_day(now + seconds(1)), (TimeOfDay{4, 14, 54}));
    EXPECT_EQ(sim.time_of_day(now + milliseconds(1249)), (TimeOfDay{4, 14, 59}));
    // A simulation ahead of the clock has nothing elapsed.
    EXPECT_EQ(sim.time_of_day(now - seconds(100)), (TimeOfDay{4, 14, 30}));
}

TEST(GameClock, MapsWallClockToSimulatedTime) {
    const GameClock clock;
    EXPECT_EQ(clock.game_time(sys_days{year{2019} / 10 / 2}), 2073600.0);
    EXPECT_EQ(clock.game_time(test::epoch()), 0.0);
    EXPECT_EQ(clock.game_time(sys_days{year{2019} / 9 / 30}), -2073600.0);
    // Far apart enough that nanoseconds overflow: microseconds still serve.
    const auto far = system_clock::time_point::min() + hours(24);
    EXPECT_LT(clock.game_time(far), -1e10);

    EXPECT_EQ(format_date_time(clock.game_date_time(96607260.0)), "2019-11-16 14:08:22.500");
    EXPECT_EQ(format_date_time(clock.game_date_time(2073600.0)), "2019-10-02 00:00:00");
    EXPECT_EQ(format_date_time(clock.game_date_time(24.0 * 1.000001)),
              "2019-10-01 00:00:01.000001");
    EXPECT_EQ(format_date_time(clock.game_date_time(24.0 * 2e-9)), "2019-10-01 00:00:00.000000002");
}

TEST(Calendar, NewDayLogsTheCalendarLine) {
    std::vector<std::string> lines;
    std::vector<std::string> targets;
    log::ScopedCapture capture([&](const log::Record& r) {
        if (r.level == log::Level::Info) {
            lines.emplace_back(r.message);
            targets.emplace_back(r.target);
        }
    });
    OrbitSim sim = OrbitSim::with_default_checkpoint();
    sim.update_calendar({1.0, 2.0}, {1.001, 2.001});
    EXPECT_TRUE(lines.empty());
    sim.update_calendar({1.0, 0.999}, {1.001, 1.002});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Year 10, Abs Day 1119, Second 0 -- 2019-11-16 14:08:22.500");
    EXPECT_EQ(targets[0], "qnr_orbit::orbitsim::dates");
    sim.update_calendar({4.70, 1.0}, {4.72, 1.0});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Year 11, Abs Day 1119, Second 30 -- 2019-11-16 14:08:22.500");
}

}  // namespace
}  // namespace qnr::orbit
