#pragma once
// The four bodies of the star system and their fixed properties. Their
// positions and velocities only ever come from checkpoints.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "orbit/orbitsim/linalg.hpp"

namespace qnr::orbit {

struct Body {
    std::string name;
    double mass = 0.0;                  // kg
    double radius = 0.0;                // m
    Vec3 position;                      // m, world frame
    Vec3 velocity;                      // m/s, world frame
    Vec3 rotation_axis;                 // unit vector, world frame
    std::uint64_t rotation_period = 0;  // s, sidereal
    float luminosity = 0.0f;            // W (0 for planets)
    float luminous_efficacy = 0.0f;     // lm/W (0 for planets)
    std::uint16_t temperature = 0;      // K
};

inline constexpr std::size_t kBodyCount = 4;

// Body indices; every query takes one of these.
inline constexpr std::size_t kSongi = 0;
inline constexpr std::size_t kSarbi = 1;
inline constexpr std::size_t kAlbedna = 2;
inline constexpr std::size_t kNebutia = 3;

using Bodies = std::array<Body, kBodyCount>;

// The system as it is before any checkpoint: fixed properties set, positions
// and velocities zero.
Bodies initial_bodies();

}  // namespace qnr::orbit
