#pragma once
// The star catalogue: several thousand stars down to magnitude 6.5, the
// naked-eye limit, with a realistic count per magnitude, colours of real
// stellar temperatures, and faint stars crowding towards the galactic plane
// (y = 0 of the frame the sky rotation turns, as in the galaxy cube map).
//
// Each star's `pos` is a unit vector. Its `xyz` is the CIE 1931 XYZ colour of
// a black body at the star's temperature, scaled so that Y is the star's flux
// relative to a magnitude 0 star (Y = 10^(-0.4 m)).

#include <cstdint>
#include <vector>

#include "mesh/vertex.hpp"

namespace qnr::assetgen {

inline constexpr int kStarCount = 8000;
inline constexpr double kFaintestMagnitude = 6.5;

std::vector<vessik::mesh::StarVertex> make_star_catalogue(std::uint32_t seed);

// Exposed for tests: the XYZ colour of a black body with Y = 1.
vessik::mesh::Vec3 blackbody_xyz(double kelvin);

}  // namespace qnr::assetgen
