#pragma once
// The galaxy backdrop: a band of faint stars and dust clouds across a dark
// sky. The picture is a function of direction alone, evaluated at every
// texel's direction, so the six faces meet without seams.
//
// The galactic plane is y = 0 of the cube's frame, with the bright centre
// towards +x; the sky rotation turns the whole cube into place.

#include <array>
#include <cstdint>

#include "tools/assetgen/image.hpp"

namespace qnr::assetgen {

// Six faces of face_size x face_size, sRGB colour, in cube-map face order.
std::array<Image, 6> make_galaxy(int face_size, std::uint32_t seed);

}  // namespace qnr::assetgen
