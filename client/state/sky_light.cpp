/*
 * Turns the two suns of an orbit simulation into the light the client draws with. log_illuminance
 * interpolates a log10 daylight curve by elevation. ambient_illuminance adds each sun's term, and
 * exposure_white maps that ambient to a white level. sun_light reads each sun's direction and
 * visible fraction, and sky_light joins it with the ambient and white level for one instant;
 * plain_decimal formats floats without exponents.
 */
#include "client/state/sky_light.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <numbers>

namespace qnr::client {

namespace {

// One sample of the curve: elevation in degrees and log10 illuminance. kCurve keeps them in
// strictly descending elevation, which the lookup loop relies on.
struct CurvePoint {
    float elevation;
    float value;
};

// Descending elevation; there is no point at -17.
constexpr std::array<CurvePoint, 72> kCurve = {{
    {90, 5.11f},      {80, 5.09f},      {70, 5.06f},      {60, 5.01f},      {50, 4.94f},
    {45, 4.89f},      {40, 4.83f},      {35, 4.75f},      {30, 4.67f},      {25, 4.56f},
    {20, 4.44f},      {15, 4.28f},      {14, 4.25f},      {13, 4.20f},      {12, 4.16f},
    {11, 4.10f},      {10, 4.05f},      {9.5f, 4.02f},    {9, 3.98f},       {8.5f, 3.95f},
    {8, 3.91f},       {7.5f, 3.87f},    {7, 3.84f},       {6.5f, 3.79f},    {6, 3.75f},
    {5.5f, 3.70f},    {5, 3.66f},       {4.5f, 3.60f},    {4, 3.55f},       {3.5f, 3.49f},
    {3, 3.43f},       {2.5f, 3.36f},    {2, 3.28f},       {1.5f, 3.20f},    {1, 3.10f},
    {0.5f, 3.00f},    {0, 2.88f},       {-0.5f, 2.75f},   {-1, 2.61f},      {-1.5f, 2.45f},
    {-2, 2.28f},      {-2.5f, 2.09f},   {-3, 1.90f},      {-3.5f, 1.69f},   {-4, 1.48f},
    {-4.5f, 1.25f},   {-5, 1.02f},      {-5.5f, 0.78f},   {-6, 0.53f},      {-6.5f, 0.29f},
    {-7, 0.04f},      {-7.5f, -0.21f},  {-8, -0.46f},     {-8.5f, -0.70f},  {-9, -0.93f},
    {-9.5f, -1.16f},  {-10, -1.38f},    {-10.5f, -1.58f}, {-11, -1.77f},    {-11.5f, -1.94f},
    {-12, -2.09f},    {-12.5f, -2.22f}, {-13, -2.34f},    {-13.5f, -2.44f}, {-14, -2.54f},
    {-14.5f, -2.62f}, {-15, -2.69f},    {-15.5f, -2.77f}, {-16, -2.84f},    {-16.5f, -2.92f},
    {-17.5f, -3.09f}, {-18, -3.19f},
}};

// The zenith value of the curve, 10^5.11, as stored for the maximum.
constexpr float kZenithIlluminanceFactor = 128824.99f;

float sun_term(float illuminance, float log_lux) {
    // Undoes the log with 10^log_lux and scales it by the sun's illuminance; for example, log_lux
    // 0 gives illuminance / 219.22 * 0.2.
    return illuminance / 219.22f * 0.2f * std::pow(10.0f, log_lux);
}

}  // namespace

float log_illuminance(float elevation) {
    // Every comparison with NaN is false, so NaN is tested by name. At or below -18 the last
    // value, -3.19, holds.
    if (std::isnan(elevation) || elevation <= kCurve.back().elevation) return kCurve.back().value;
    if (elevation > kCurve.front().elevation) return kCurve.front().value;
    // With elevation in (-18, 90], the first point strictly below it is lower and its predecessor
    // is upper. For example, 7.25 lies between 7 (3.84) and 7.5 (3.87), so t = 0.5 and the result
    // is 3.855. At exactly 90 the first pair gives t = 1 and 5.11, and -17 falls between -16.5 and
    // -17.5 for -3.005.
    for (std::size_t i = 1; i < kCurve.size(); ++i) {
        const CurvePoint lower = kCurve[i];
        if (elevation > lower.elevation) {
            const CurvePoint upper = kCurve[i - 1];
            const float t = (elevation - lower.elevation) / (upper.elevation - lower.elevation);
            return lower.value + t * (upper.value - lower.value);
        }
    }
    return kCurve.back().value;
}

float elevation_degrees(double zenith_angle) {
    // A zenith angle of 0 gives 90 and pi/2 gives 0; angles past pi/2 give negative elevations.
    return 90.0f - static_cast<float>(zenith_angle * 180.0 / std::numbers::pi);
}

float ambient_illuminance(float e0, float elevation0, float e1, float elevation1) {
    // Each term depends only on its own sun, so one sun far below the horizon leaves the other's
    // full term in the sum.
    return (sun_term(e0, log_illuminance(elevation0)) + sun_term(e1, log_illuminance(elevation1)) +
            0.002f) /
           179.0f;
}

float max_ambient_illuminance(float e0, float e1) {
    // Equals ambient_illuminance with both elevations at the curve's top, but uses the stored
    // constant in place of std::pow(10, 5.11).
    return (e0 / 219.22f * 0.2f * kZenithIlluminanceFactor +
            e1 / 219.22f * 0.2f * kZenithIlluminanceFactor + 0.002f) /
           179.0f;
}

float exposure_white(float a) {
    // Three pieces by ambient: linear below 0.0032 (0.001 gives about 0.0417), logarithmic up to
    // 13.36 (1 gives about 12.8), then a second log. From 13.36 up, a * 100 - 900 is at least 436,
    // so its log stays defined.
    if (a < 0.0032f) return a * 41.666668f;
    if (a < 13.36f) return std::log(a / 2.9f + 1.002f) * 43.0f;
    return std::log(a * 100.0f - 900.0f) * 12.2f;
}

std::string plain_decimal(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[64];
    // Shortest round-trip digits in scientific form: d.ddde[+-]x.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    (void)ec;
    // The scientific string is split into a sign, the significand digits without their point, and
    // the exponent, then rebuilt with the point moved.
    std::string sci(buf, end);
    std::string out;
    std::size_t pos = 0;
    if (sci[0] == '-') {
        out += '-';
        pos = 1;
    }
    const std::size_t e = sci.find('e');
    std::string digits;
    for (std::size_t i = pos; i < e; ++i) {
        if (sci[i] != '.') digits += sci[i];
    }
    const int exponent = std::stoi(sci.substr(e + 1));
    // The decimal point sits after digit number exponent + 1.
    const int point = exponent + 1;
    // For example, 1.23e-05 gives digits 123 and point -4, so four zeros follow "0." to make
    // 0.0000123; 5e-01 gives point 0 and 0.5.
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

float ambient(const orbit::OrbitSim& sim, orbit::WallTime now) {
    constexpr std::size_t kSun0 = 0, kSun1 = 1;
    return ambient_illuminance(
        sim.illuminance(kSun0), elevation_degrees(sim.zenith_angle(kSun0, now)),
        sim.illuminance(kSun1), elevation_degrees(sim.zenith_angle(kSun1, now)));
}

// A forced level ignores the ambient entirely; only None falls through to the exposure curve.
float white_level(ForceExposure force, float ambient) {
    switch (force) {
        case ForceExposure::Day:
            return kDayWhite;
        case ForceExposure::Night:
            return kNightWhite;
        case ForceExposure::None:
            break;
    }
    return exposure_white(ambient);
}

SunLight sun_light(const orbit::OrbitSim& sim, orbit::WallTime now) {
    SunLight out;
    for (std::size_t i = 0; i < kSunCount; ++i) {
        const orbit::Vec3 p = sim.local_position(i, now);
        const float x = static_cast<float>(p.x), y = static_cast<float>(p.y),
                    z = static_cast<float>(p.z);
        const float len = std::sqrt(x * x + y * y + z * z);
        // A zero-length position leaves the direction at its zero initial value instead of
        // dividing by zero.
        if (len > 0.0f) out.direction[i] = {x / len, y / len, z / len};
        const auto f = static_cast<float>(sim.visible_fraction(i, now));
        const std::array<float, 3> colour = sim.light_colour(i);
        // Each channel is scaled by the visible fraction, so a sun with no part of its disc shown
        // gives zero light.
        out.light[i] = {colour[0] * f, colour[1] * f, colour[2] * f};
    }
    return out;
}

SkyLight sky_light(const orbit::OrbitSim& sim, ForceExposure force, orbit::WallTime now) {
    // The ambient must be set before white_level reads it. The base part comes from sun_light at
    // the same instant.
    SkyLight out{sun_light(sim, now)};
    out.ambient = ambient(sim, now);
    out.white = white_level(force, out.ambient);
    return out;
}

}  // namespace qnr::client
