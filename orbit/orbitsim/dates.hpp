#pragma once
// The calendar players see, derived from the simulated motion of Albedna:
// years counted by its orbit around Sarbi, days by its rotation, seasons and a
// clock time; and the game clock that maps wall-clock time to simulated time
// the same way on every machine.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/error.hpp"

namespace qnr::orbit {

using WallTime = std::chrono::system_clock::time_point;
using DateTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// The calendar counters (a 16-byte record).
struct LapData {
    std::uint32_t year = 0;
    std::uint32_t abs_day = 0;      // days since the calendar began
    std::uint32_t year_day = 0;     // day within the current year, from 0
    std::uint32_t day_seconds = 0;  // simulated seconds since the day began

    friend bool operator==(const LapData&, const LapData&) = default;
};

enum class Season : std::uint8_t { Spring = 0, Summer = 1, Autumn = 2, Winter = 3 };

std::string_view season_name(Season season);

// Wall-clock time runs `rate` times slower than simulated time.
struct GameClock {
    double rate = 24.0;
    DateTime epoch = std::chrono::sys_days{std::chrono::year{2019} / 10 / 1};

    // Simulated seconds at the wall-clock instant now.
    double game_time(WallTime now) const;
    // The wall-clock instant at which the simulation reaches s seconds.
    DateTime game_date_time(double simulated_seconds) const;
};

// "YYYY-MM-DD HH:MM:SS", with ".mmm", ".uuuuuu" or ".nnnnnnnnn" when the
// seconds are not whole.
std::string format_date_time(DateTime t);

// Where Albedna stands in its orbit (year angle) and in its rotation (day
// angle), both in [0, 2pi).
struct CalendarAngles {
    double year = 0.0;
    double day = 0.0;
};

// An angle from atan2 moved into [0, 2pi).
double wrap_atan2(double y, double x);

inline constexpr double kYearAngleThreshold = 4.71238898038469;  // 3pi/2
inline constexpr double kWrapThreshold = 1.5707963267948966;     // pi/2
inline constexpr std::uint32_t kSeasonYearSeconds = 10550443;
inline constexpr std::uint32_t kSeasonDaySeconds = 86400;

struct CalendarChange {
    bool new_year = false;
    bool new_day = false;
    // The calendar line is due.
    bool log_line() const { return new_day || new_year; }
};

// Advances the counters over one step that moved the angles from `before` to
// `after` and lasted step_seconds.
CalendarChange advance_calendar(LapData& lap, CalendarAngles before, CalendarAngles after,
                                std::uint32_t step_seconds);
// The same for a step known not to start a new day: only the year angles
// matter then.
CalendarChange advance_calendar_within_day(LapData& lap, double year_before, double year_after,
                                           std::uint32_t step_seconds);

// Distance on the circle between two angles in [0, 2pi], in [0, pi].
double circular_distance(double a, double b);

// Season and its progress in [0, 1), elapsed_seconds being the simulated time
// since the last step.
std::pair<Season, float> season_at(const LapData& lap, std::uint32_t elapsed_seconds);

struct TimeOfDay {
    std::uint32_t hours = 0;
    std::uint32_t minutes = 0;
    std::uint32_t seconds = 0;

    friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

TimeOfDay time_of_day_at(const LapData& lap, std::uint32_t elapsed_seconds);

// "Year 10, Day 20 [Spring] 04:14:30".
std::string date_string_at(const LapData& lap, std::uint32_t elapsed_seconds);

// An instant pinned through the environment variable `variable` for tests
// and screenshots: whole seconds since the Unix epoch. None for an unset or
// empty value; an error naming the variable for anything else.
Result<std::optional<WallTime>> parse_pinned_time(const char* value, std::string_view variable);

}  // namespace qnr::orbit
