#pragma once
// The instant the sky is shown at. Normally the wall clock; tests and
// screenshot scripts pin it through the environment variable QNR_SKY_TIME
// (whole seconds since the Unix epoch), so that a picture of noon or of the
// night can be taken at any hour. Players never need it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "orbit/orbitsim/dates.hpp"

namespace qnr::client {

inline constexpr const char* kSkyTimeVariable = "QNR_SKY_TIME";

// None for an unset or empty variable; an error for anything but a whole
// number of seconds.
Result<std::optional<orbit::WallTime>> parse_sky_time(const char* value);

// How far the sky keys may move the sky either way, in hours of the
// planet's day: beyond a few weeks the suns have moved on in their orbits
// and the simulation, which is not advanced, no longer shows them there.
inline constexpr std::int32_t kMaxSkyOffsetHours = 999;

// The wall-clock time in which the planet's day advances by `hours` hours
// (an hour of the calendar's clock is 3600 simulated seconds).
std::chrono::nanoseconds sky_offset_duration(std::int32_t hours);

// The offset as the calendar line shows it: "+6 h", "-3 h"; empty for none.
std::string sky_offset_text(std::int32_t hours);

struct SkyClock {
    std::optional<orbit::WallTime> pinned;

    orbit::WallTime now() const;
};

}  // namespace qnr::client
