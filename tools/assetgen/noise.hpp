#pragma once
// Gradient noise for the procedural pictures. The 2D variant is periodic so
// that textures built from it tile; the 3D variant is sampled on directions,
// which makes cube-map faces meet without seams.

#include <cstdint>

namespace qnr::assetgen {

// Perlin-style gradient noise in about [-1, 1], periodic with `period` cells
// along both axes.
float periodic_noise2(float x, float y, int period, std::uint32_t seed);

// Fractal sum of periodic_noise2: octave k has period base_period << k, so the
// sum keeps the period of the first octave. Result in about [-1, 1].
float periodic_fbm2(float x, float y, int base_period, int octaves, float gain, std::uint32_t seed);

// Gradient noise in 3D, about [-1, 1].
float noise3(float x, float y, float z, std::uint32_t seed);

// Fractal sum of noise3 with lacunarity 2.
float fbm3(float x, float y, float z, int octaves, float gain, std::uint32_t seed);

}  // namespace qnr::assetgen
