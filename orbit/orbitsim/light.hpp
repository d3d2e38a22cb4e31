#pragma once
// The colour of a black body's light, for tinting the suns and their light.

#include <array>
#include <cstdint>
#include <optional>

namespace qnr::orbit {

// Linear sRGB of a black body at `kelvin`, normalised so that the components
// sum to one. Only 1667..25000 K have a colour (the range of the Planckian
// locus approximation); other temperatures give none.
std::optional<std::array<float, 3>> black_body_rgb(std::uint16_t kelvin);

}  // namespace qnr::orbit
