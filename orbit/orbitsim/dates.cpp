/*
 * Turns Albedna's orbit and rotation angles into calendar counters, and maps wall-clock time to
 * simulated time. advance_calendar runs once per step with the angles before and after it. It
 * bumps the year when the year angle crosses 3pi/2 upward, and the day when the day angle
 * overtakes the year angle. season_at, time_of_day_at and date_string_at read those counters plus
 * the seconds since the last step, while GameClock converts instants through its epoch and rate.
 */
#include "orbit/orbitsim/dates.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace qnr::orbit {

namespace {

constexpr double kTau = 2.0 * std::numbers::pi;

// Counters from a hostile or stale checkpoint must not wrap around into a
// plausible-looking date.
std::uint32_t saturate_u32(std::uint64_t v) {
    return v > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(v);
}

}  // namespace

std::string_view season_name(Season season) {
    switch (season) {
        case Season::Spring:
            return "Spring";
        case Season::Summer:
            return "Summer";
        case Season::Autumn:
            return "Autumn";
        case Season::Winter:
            return "Winter";
    }
    // Reached only for a value outside the four enumerators, such as one cast from a raw byte.
    return "Unknown";
}

double GameClock::game_time(WallTime now) const {
    using namespace std::chrono;
    const auto now_ns = time_point_cast<nanoseconds>(now).time_since_epoch().count();
    const auto epoch_ns = epoch.time_since_epoch().count();
    double seconds;
    std::int64_t diff;
    // The GCC/Clang builtin reports overflow instead of wrapping; when the nanosecond difference
    // fits, it is exact.
    if (!__builtin_sub_overflow(now_ns, epoch_ns, &diff)) {
        seconds = static_cast<double>(diff) / 1e9;
    } else {
        // Both instants fit in 64-bit nanoseconds, so their difference always
        // fits in microseconds.
        seconds = static_cast<double>(now_ns / 1000 - epoch_ns / 1000) / 1e6;
    }
    // Example: at rate 24, one wall-clock hour after the epoch gives 86400 simulated seconds.
    return seconds * rate;
}

DateTime GameClock::game_date_time(double simulated_seconds) const {
    using namespace std::chrono;
    // The inverse of game_time: 86400 simulated seconds at rate 24 land one hour after the epoch.
    const double offset = simulated_seconds / rate;
    return epoch + round<nanoseconds>(duration<double>(offset));
}

std::string format_date_time(DateTime t) {
    using namespace std::chrono;
    // floor rather than truncation, so instants before 1970 still get the right day and a
    // non-negative time of day.
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss hms{t - day};
    std::string out =
        fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                    static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                    hms.hours().count(), hms.minutes().count(), hms.seconds().count());
    const auto nanos = hms.subseconds().count();
    // Picks the shortest of three widths that shows the fraction exactly: 250000000 ns prints
    // ".250", and 1500000 ns prints ".001500".
    if (nanos == 0) return out;
    if (nanos % 1'000'000 == 0) return out + fmt::format(".{:03}", nanos / 1'000'000);
    if (nanos % 1'000 == 0) return out + fmt::format(".{:06}", nanos / 1'000);
    return out + fmt::format(".{:09}", nanos);
}

double wrap_atan2(double y, double x) {
    // atan2 lies within [-pi, pi], where the remainder modulo 2pi is the
    // value itself: only the negative half needs moving.
    double a = std::atan2(y, x);
    if (a < 0.0) a += kTau;
    return a;
}

namespace {

// Both comparisons are strict, so a step that starts or ends exactly on 3pi/2 does not count as a
// crossing.
bool new_year(LapData& lap, double a0, double a1) {
    if (a0 < kYearAngleThreshold && a1 > kYearAngleThreshold) {
        lap.year += 1;
        lap.year_day = 0;
        return true;
    }
    return false;
}

}  // namespace

double circular_distance(double a, double b) {
    const double d = std::abs(a - b);
    // Example: 0.1 and 6.2 are 6.1 apart directly but about 0.18 apart round the circle.
    return d > std::numbers::pi ? kTau - d : d;
}

CalendarChange advance_calendar_within_day(LapData& lap, double year_before, double year_after,
                                           std::uint32_t step_seconds) {
    CalendarChange change;
    change.new_year = new_year(lap, year_before, year_after);
    // The day counters are left alone, so the caller must know that no day boundary falls inside
    // the step.
    lap.day_seconds += step_seconds;
    return change;
}

CalendarChange advance_calendar(LapData& lap, CalendarAngles before, CalendarAngles after,
                                std::uint32_t step_seconds) {
    CalendarChange change;
    double a0 = before.year, d0 = before.day, a1 = after.year, d1 = after.day;
    // The year test uses the raw angles, before any lifting below.
    change.new_year = new_year(lap, a0, a1);

    auto spread = [&] { return std::max({a0, d0, a1, d1}) - std::min({a0, d0, a1, d1}); };
    bool comparable = true;
    // Example: before, year 6.2 and day 6.0; after, year 6.25 and day 0.05. The spread of 6.2
    // exceeds pi/2, so d1 is lifted to about 6.33. a1 is not small, so lifting stops there. The
    // spread becomes about 0.33, and since d1 > a1 and a0 > d0, a new day begins.
    if (spread() > kWrapThreshold) {
        // One side of the step lies just past 2pi: lift the small angles, most
        // recent first, for as long as each lift was needed.
        if (d1 < kWrapThreshold) {
            d1 += kTau;
            if (a1 < kWrapThreshold) {
                a1 += kTau;
                if (a0 < kWrapThreshold) {
                    a0 += kTau;
                    if (d0 < kWrapThreshold) d0 += kTau;
                }
            }
        }
        // If lifting cannot bring all four angles within pi/2 of each other, the step is not
        // judged and counts as within the day.
        comparable = spread() <= kWrapThreshold;
    }

    if (comparable && d1 > a1 && a0 > d0) {
        lap.abs_day += 1;
        lap.year_day += 1;
        // A new day restarts day_seconds at zero rather than carrying over the step's seconds.
        lap.day_seconds = 0;
        change.new_day = true;
    } else {
        lap.day_seconds += step_seconds;
    }
    return change;
}

std::pair<Season, float> season_at(const LapData& lap, std::uint32_t elapsed_seconds) {
    // The sum is taken in 64 bits and then clamped, so a large year_day cannot wrap around into an
    // early season.
    const std::uint32_t seconds = saturate_u32(std::uint64_t{lap.year_day} * kSeasonDaySeconds +
                                               lap.day_seconds + elapsed_seconds);
    // Clamped to 1, so an overlong year stays in the closing winter.
    float v = static_cast<float>(seconds) / static_cast<float>(kSeasonYearSeconds);
    v = std::min(v, 1.0f);
    // Winter straddles the year boundary: the first eighth continues it with progress 0.5 to 1,
    // and the last eighth starts it at 0 to 0.5. Example: v = 0.5 gives Summer at progress 0.5.
    if (v < 0.125f) return {Season::Winter, (v + 0.125f) * 4.0f};
    if (v < 0.375f) return {Season::Spring, (v - 0.125f) * 4.0f};
    if (v < 0.625f) return {Season::Summer, (v - 0.375f) * 4.0f};
    if (v < 0.875f) return {Season::Autumn, (v - 0.625f) * 4.0f};
    return {Season::Winter, (v - 0.875f) * 4.0f};
}

TimeOfDay time_of_day_at(const LapData& lap, std::uint32_t elapsed_seconds) {
    const std::uint32_t s = saturate_u32(std::uint64_t{elapsed_seconds} + lap.day_seconds);
    // Hours are not taken modulo 24: 90000 s reads 25:00:00.
    return {s / 3600, (s % 3600) / 60, s % 60};
}

std::string date_string_at(const LapData& lap, std::uint32_t elapsed_seconds) {
    const auto [season, progress] = season_at(lap, elapsed_seconds);
    (void)progress;
    const TimeOfDay t = time_of_day_at(lap, elapsed_seconds);
    return fmt::format("Year {}, Day {} [{}] {:02}:{:02}:{:02}", lap.year, lap.year_day,
                       season_name(season), t.hours, t.minutes, t.seconds);
}

Result<std::optional<WallTime>> parse_pinned_time(const char* value, std::string_view variable) {
    // Null or empty means no pinned time, not an error.
    if (value == nullptr || *value == '\0') return std::nullopt;
    const char* end = value + std::strlen(value);
    std::int64_t seconds = 0;
    // from_chars accepts a leading minus but no plus sign or whitespace, and the ptr check below
    // refuses trailing text.
    const auto [ptr, ec] = std::from_chars(value, end, seconds);
    // Far enough either way that the clock's nanosecond count cannot overflow.
    constexpr std::int64_t kLimit = std::int64_t{1} << 33;
    if (ec != std::errc{} || ptr != end || seconds < -kLimit || seconds > kLimit) {
        return fail("Invalid " + std::string(variable) + " \"" + value +
                    "\": expected whole seconds since 1970-01-01 UTC");
    }
    return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::seconds(seconds)));
}

}  // namespace qnr::orbit
