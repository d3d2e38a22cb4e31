#pragma once
// Pictures for judging assets that are not textures themselves: they go to
// the preview directory only, never into the asset directory.

#include <cstdint>
#include <vector>

#include "mesh/vertex.hpp"
#include "tools/assetgen/image.hpp"

namespace qnr::assetgen {

// The height field seen from above, shaded by slope, lighter where higher.
Image terrain_relief(const std::vector<std::uint16_t>& samples, int side);

// The whole sky in an equirectangular chart with the galactic plane across
// the middle; brighter stars are drawn larger, in their colours.
Image star_chart(const std::vector<vessik::mesh::StarVertex>& stars);

// Pictures one under another, left-aligned, on a dark ground.
Image stack_vertically(const std::vector<Image>& parts);

}  // namespace qnr::assetgen
