#pragma once
// The instant the sky is shown at. Normally the wall clock; tests and
// screenshot scripts pin it through the environment variable QNR_SKY_TIME
// (whole seconds since the Unix epoch), so that a picture of noon or of the
// night can be taken at any hour. Players never need it.

#include <optional>
#include <string_view>

#include "common/error.hpp"
#include "orbit/orbitsim/dates.hpp"

namespace qnr::client {

inline constexpr const char* kSkyTimeVariable = "QNR_SKY_TIME";

// None for an unset or empty variable; an error for anything but a whole
// number of seconds.
Result<std::optional<orbit::WallTime>> parse_sky_time(const char* value);

struct SkyClock {
    std::optional<orbit::WallTime> pinned;

    orbit::WallTime now() const;
};

}  // namespace qnr::client
