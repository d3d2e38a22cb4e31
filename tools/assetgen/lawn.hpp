#pragma once
// The lawn material of the terrain: one tileable height source of soil,
// pebbles and grass blades, and the five maps derived from it.

#include <cstdint>

#include "tools/assetgen/image.hpp"

namespace qnr::assetgen {

struct LawnMaps {
    Image albedo;     // sRGB colour, alpha 255
    Image normal;     // tangent space: x along +u, y along -v (up the picture), z out
    Image ao;         // ambient occlusion in red (1 = open)
    Image roughness;  // perceptual roughness in red
    Image cavity;     // small-scale crevices in red (1 = flat or convex)
};

// size must be a power of two (the noise periods divide it).
LawnMaps make_lawn(int size, std::uint32_t seed);

}  // namespace qnr::assetgen
