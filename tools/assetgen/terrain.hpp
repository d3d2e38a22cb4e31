#pragma once
// The sample terrain: 513 x 513 unsigned 16-bit height samples, gentle
// rolling land whose centre, where the walker starts, is nearly level.
//
// Sample (i, j) lies at world x = i - 256.5, z = 256.5 - j; a sample h sits at
// world y = 30 - h / 2048, and -y is up.

#include <cstdint>
#include <vector>

namespace qnr::assetgen {

inline constexpr int kTerrainSide = 513;
// World y of the ground at the origin (15 units below y = 0, since -y is up).
inline constexpr float kTerrainOriginY = 15.0f;

// Row-major samples, row j after row j - 1.
std::vector<std::uint16_t> make_terrain(std::uint32_t seed);

// The little-endian bytes of the file (before compression).
std::vector<std::uint8_t> terrain_bytes(const std::vector<std::uint16_t>& samples);

}  // namespace qnr::assetgen
