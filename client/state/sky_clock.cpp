#include "client/state/sky_clock.hpp"

#include <chrono>

namespace qnr::client {

Result<std::optional<orbit::WallTime>> parse_sky_time(const char* value) {
    return orbit::parse_pinned_time(value, kSkyTimeVariable);
}

orbit::WallTime SkyClock::now() const {
    return pinned ? *pinned : std::chrono::system_clock::now();
}

}  // namespace qnr::client
