#include "client/state/sky_clock.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cmath>

namespace qnr::client {

Result<std::optional<orbit::WallTime>> parse_sky_time(const char* value) {
    return orbit::parse_pinned_time(value, kSkyTimeVariable);
}

std::chrono::nanoseconds sky_offset_duration(std::int32_t hours) {
    // The game clock's rate is fixed: every machine maps wall time to
    // simulated time the same way.
    const double seconds = static_cast<double>(hours) * 3600.0 / orbit::GameClock{}.rate;
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
}

std::string sky_offset_text(std::int32_t hours) {
    if (hours == 0) return {};
    return fmt::format("{:+} h", hours);
}

orbit::WallTime SkyClock::now() const {
    return pinned ? *pinned : std::chrono::system_clock::now();
}

}  // namespace qnr::client
