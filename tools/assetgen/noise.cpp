/*
 * Gradient noise. Each integer lattice corner gets a pseudo-random gradient chosen by hash3, and a
 * point's value blends the dot products of those gradients with the point's offsets from the
 * surrounding corners, weighted by the quintic fade. The 2D version wraps lattice coordinates
 * modulo a period before hashing, so corners a period apart share gradients and the pattern
 * repeats. The fbm functions add octaves of rising frequency and falling amplitude, each with its
 * own seed, and divide by the summed amplitudes.
 */
#include "tools/assetgen/noise.hpp"

#include <cmath>

#include "tools/assetgen/random.hpp"

namespace qnr::assetgen {
namespace {

// 6t^5 - 15t^4 + 10t^3: 0 and 1 at the ends with zero first and second derivatives there, so cell
// borders do not show; fade(0.5) = 0.5.
float fade(float t) {
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}
float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

int wrap(int v, int period) {
    // C++ % truncates toward zero, so -1 % 4 is -1; adding the period gives 3.
    int m = v % period;
    return m < 0 ? m + period : m;
}

float grad2(std::int32_t ix, std::int32_t iy, std::uint32_t seed, float dx, float dy) {
    // Eight evenly spread unit directions.
    static constexpr float kDirs[8][2] = {
        {1, 0},  {0.7071f, 0.7071f},   {0, 1},  {-0.7071f, 0.7071f},
        {-1, 0}, {-0.7071f, -0.7071f}, {0, -1}, {0.7071f, -0.7071f}};
    // The low three bits of the hash pick one of the eight directions.
    const float* g = kDirs[hash3(ix, iy, 0, seed) & 7];
    return g[0] * dx + g[1] * dy;
}

float grad3(std::int32_t ix, std::int32_t iy, std::int32_t iz, std::uint32_t seed, float dx,
            float dy, float dz) {
    // The twelve edge directions of a cube, as in improved Perlin noise.
    switch (hash3(ix, iy, iz, seed) % 12) {
        case 0:
            return dx + dy;
        case 1:
            return -dx + dy;
        case 2:
            return dx - dy;
        case 3:
            return -dx - dy;
        case 4:
            return dx + dz;
        case 5:
            return -dx + dz;
        case 6:
            return dx - dz;
        case 7:
            return -dx - dz;
        case 8:
            return dy + dz;
        case 9:
            return -dy + dz;
        case 10:
            return dy - dz;
        default:
            return -dy - dz;
    }
}

}  // namespace

float periodic_noise2(float x, float y, int period, std::uint32_t seed) {
    float fx = std::floor(x);
    float fy = std::floor(y);
    int x0 = static_cast<int>(fx);
    int y0 = static_cast<int>(fy);
    float dx = x - fx;
    float dy = y - fy;
    // At x0 = period - 1 the right corner wraps to 0, so the last cell blends into the first.
    int ax = wrap(x0, period), bx = wrap(x0 + 1, period);
    int ay = wrap(y0, period), by = wrap(y0 + 1, period);
    float n00 = grad2(ax, ay, seed, dx, dy);
    // Offsets are measured from each corner, hence dx - 1 for the right-hand corners.
    float n10 = grad2(bx, ay, seed, dx - 1, dy);
    float n01 = grad2(ax, by, seed, dx, dy - 1);
    float n11 = grad2(bx, by, seed, dx - 1, dy - 1);
    float u = fade(dx), v = fade(dy);
    // The 1.41 factor stretches the blended value toward the documented range of about [-1, 1].
    return 1.41f * lerp(lerp(n00, n10, u), lerp(n01, n11, u), v);
}

float periodic_fbm2(float x, float y, int base_period, int octaves, float gain,
                    std::uint32_t seed) {
    float sum = 0, amp = 1, norm = 0;
    int period = base_period;
    for (int k = 0; k < octaves; ++k) {
        // Each octave uses seed + 977k. Doubling x and the period together keeps every octave
        // repeating at base_period in the caller's units.
        sum += amp * periodic_noise2(x, y, period, seed + 977u * static_cast<std::uint32_t>(k));
        norm += amp;
        amp *= gain;
        x *= 2;
        y *= 2;
        period *= 2;
    }
    // octaves must be at least 1, or norm stays 0. With gain 0.5 and four octaves, norm is 1.875.
    return sum / norm;
}

float noise3(float x, float y, float z, std::uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy), z0 = static_cast<int>(fz);
    float dx = x - fx, dy = y - fy, dz = z - fz;
    float u = fade(dx), v = fade(dy), w = fade(dz);
    float c[2][2][2];
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                c[k][j][i] = grad3(x0 + i, y0 + j, z0 + k, seed, dx - i, dy - j, dz - k);
    // Blends along x, then y, in each z slice, and then along z.
    float a = lerp(lerp(c[0][0][0], c[0][0][1], u), lerp(c[0][1][0], c[0][1][1], u), v);
    float b = lerp(lerp(c[1][0][0], c[1][0][1], u), lerp(c[1][1][0], c[1][1][1], u), v);
    return lerp(a, b, w);
}

float fbm3(float x, float y, float z, int octaves, float gain, std::uint32_t seed) {
    float sum = 0, amp = 1, norm = 0;
    for (int k = 0; k < octaves; ++k) {
        sum += amp * noise3(x, y, z, seed + 131u * static_cast<std::uint32_t>(k));
        norm += amp;
        amp *= gain;
        // Frequency grows by 2.03 per octave; fbm3 has no period, unlike periodic_fbm2.
        x *= 2.03f;
        y *= 2.03f;
        z *= 2.03f;
    }
    return sum / norm;
}

}  // namespace qnr::assetgen
