/*
 * Generates the sample height field by summing three noise scales, flattening them near the
 * origin, and packing elevations into 16-bit samples; terrain_bytes then serialises the samples
 * low byte first. hills is evaluated once at the origin so heights are measured from the land
 * there, keeping the centre near kTerrainOriginY.
 */
#include "tools/assetgen/terrain.hpp"

#include <algorithm>
#include <cmath>

#include "tools/assetgen/noise.hpp"

namespace qnr::assetgen {
namespace {

float smoothstep(float a, float b, float x) {
    // Clamped, so x below a gives 0 and above b gives 1; a must differ from b.
    float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Elevation (up positive) of the rolling land before it is levelled near the
// origin, in world units.
float hills(float x, float z, std::uint32_t seed) {
    float broad = fbm3(x / 190.0f, z / 190.0f, 0.37f, 4, 0.45f, seed);
    float swell = fbm3(x / 55.0f, z / 55.0f, 5.1f, 3, 0.5f, seed + 1);
    float ripple = noise3(x / 13.0f, z / 13.0f, 9.7f, seed + 2);
    return 9.0f * broad + 1.6f * swell + 0.15f * ripple;
}

}  // namespace

std::vector<std::uint16_t> make_terrain(std::uint32_t seed) {
    std::vector<std::uint16_t> out(static_cast<std::size_t>(kTerrainSide) * kTerrainSide);
    const float at_origin = hills(0, 0, seed);
    for (int j = 0; j < kTerrainSide; ++j) {
        for (int i = 0; i < kTerrainSide; ++i) {
            const float x = static_cast<float>(i) - 256.5f;
            const float z = 256.5f - static_cast<float>(j);
            const float r = std::sqrt(x * x + z * z);
            // Level ground where the walker starts, rising into the hills
            // further out.
            const float relief = 0.2f + 0.8f * smoothstep(5.0f, 70.0f, r);
            const float elevation = -kTerrainOriginY + (hills(x, z, seed) - at_origin) * relief;
            // Elevation -15 at the origin gives 15 * 2048 = 30720; the clamp keeps elevations
            // between -30 and about +2 within 16 bits.
            const float sample = (elevation + 30.0f) * 2048.0f;
            out[static_cast<std::size_t>(j) * kTerrainSide + i] =
                static_cast<std::uint16_t>(std::clamp(std::lround(sample), 0l, 65535l));
        }
    }
    return out;
}

std::vector<std::uint8_t> terrain_bytes(const std::vector<std::uint16_t>& samples) {
    std::vector<std::uint8_t> out;
    out.reserve(samples.size() * 2);
    for (std::uint16_t s : samples) {
        out.push_back(static_cast<std::uint8_t>(s & 0xFF));
        out.push_back(static_cast<std::uint8_t>(s >> 8));
    }
    return out;
}

}  // namespace qnr::assetgen
