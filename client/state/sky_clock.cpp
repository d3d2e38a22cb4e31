#include "client/state/sky_clock.hpp"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace qnr::client {

Result<std::optional<orbit::WallTime>> parse_sky_time(const char* value) {
    if (value == nullptr || *value == '\0') return std::nullopt;
    const char* end = value + std::strlen(value);
    std::int64_t seconds = 0;
    const auto [ptr, ec] = std::from_chars(value, end, seconds);
    // Far enough either way that the clock's nanosecond count cannot overflow.
    constexpr std::int64_t kLimit = std::int64_t{1} << 33;
    if (ec != std::errc{} || ptr != end || seconds < -kLimit || seconds > kLimit) {
        return fail(std::string("Invalid ") + kSkyTimeVariable + " \"" + value +
                    "\": expected whole seconds since 1970-01-01 UTC");
    }
    return orbit::WallTime(
        std::chrono::duration_cast<orbit::WallTime::duration>(std::chrono::seconds(seconds)));
}

orbit::WallTime SkyClock::now() const {
    return pinned ? *pinned : std::chrono::system_clock::now();
}

}  // namespace qnr::client
