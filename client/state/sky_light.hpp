#pragma once
// Ambient illuminance at the observer and the exposure curve derived from it.
// The sky code, the camera plug-in and the graphics set-up all use these, so
// they live apart from the state that calls them every tick.

#include <array>
#include <cstddef>
#include <string>

#include "client/config/config.hpp"
#include "orbit/orbitsim/orbit_sim.hpp"

namespace qnr::client {

// log10 of the illuminance under a sun at the given elevation in degrees:
// 5.11 above 90, -3.19 at or below -18 (and for a non-number), linear between
// the points of a measured daylight curve in between.
float log_illuminance(float elevation_degrees);

// Elevation in degrees of a body zenith_angle radians from the zenith; the
// product is taken in double and rounded once.
float elevation_degrees(double zenith_angle);

// Ambient illuminance from the two suns' illuminance at the planet and their
// elevations.
float ambient_illuminance(float e0, float elevation0, float e1, float elevation1);

// The largest ambient the suns can give: both at the zenith.
float max_ambient_illuminance(float e0, float e1);

// The exposure white level the sky's ambient light asks for.
float exposure_white(float ambient);
inline constexpr float kDayWhite = 100.0f;
inline constexpr float kNightWhite = 0.0005f;

// Ambient illuminance at the observer from the two suns.
float ambient(const orbit::OrbitSim& sim, orbit::WallTime now);
// The exposure white level: fixed when forced, else from the ambient light.
float white_level(ForceExposure force, float ambient);

inline constexpr std::size_t kSunCount = 2;

// Where the two suns stand and the light each gives at the observer.
struct SunLight {
    // Unit vectors in the local (world) frame, rounded to f32; -y is up.
    std::array<std::array<float, 3>, kSunCount> direction{};
    // The sun's light colour scaled by the part of its disc above the horizon.
    std::array<std::array<float, 3>, kSunCount> light{};
};
SunLight sun_light(const orbit::OrbitSim& sim, orbit::WallTime now);

// The sky's light at one instant: the suns, the ambient and the exposure
// white level taken from that ambient.
struct SkyLight : SunLight {
    float ambient = 0.0f;
    float white = 0.0f;
};
SkyLight sky_light(const orbit::OrbitSim& sim, ForceExposure force, orbit::WallTime now);

// The shortest decimal that reads back to the same float, never with an
// exponent ("0.0000123", "1230000", "0.5", "3").
std::string plain_decimal(float value);

}  // namespace qnr::client
