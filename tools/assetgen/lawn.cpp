/*
 * Builds a tileable lawn material. Soil heights from periodic noise get pebble domes pressed in,
 * and then grass blades are stamped over them as runs of discs. Each pixel keeps the highest
 * surface written to it and, for grass, which blade that is and how far along the blade it lies.
 * make_lawn calls lay_soil before grow_blades, because a layer only overwrites a pixel where it
 * stands higher. It then blurs the heights at two radii to shade hollows, and derives the five
 * maps pixel by pixel. All pixel lookups wrap modulo the tile size.
 */
#include "tools/assetgen/lawn.hpp"

#include <algorithm>
#include <cmath>

#include "tools/assetgen/noise.hpp"
#include "tools/assetgen/random.hpp"

namespace qnr::assetgen {
namespace {

constexpr float kPi = 3.14159265f;

float smoothstep(float a, float b, float x) {
    float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

struct Colour {
    float r, g, b;
};

// Per-channel linear blend: t = 0 gives a and t = 1 gives b.
Colour mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// What covers each pixel: the height of the surface there, and for grass the
// blade that is on top, with where along it the pixel lies.
struct Surface {
    // The highest value any layer wrote at the pixel, indexed like every other field here as y *
    // size + x.
    Plane height;
    Plane along;                       // 0 at the root, 1 at the tip; -1 for soil
    std::vector<std::uint32_t> blade;  // blade number + 1; 0 for soil
    // Set to 1 where a pebble dome is the top of the soil. Blades never clear it, so readers must
    // check blade first.
    std::vector<std::uint8_t> pebble;
};

// Position as a fraction of the tile, for the periodic noise.
struct Tile {
    int size;
    // Dividing by size makes noise sampled at u * f with period f repeat exactly once per tile,
    // for example u(x) * 16 with period 16.
    float u(int x) const { return static_cast<float>(x) / static_cast<float>(size); }
};

void lay_soil(Surface& s, const Tile& tile, std::uint32_t seed) {
    for (int y = 0; y < tile.size; ++y) {
        for (int x = 0; x < tile.size; ++x) {
            // With n in about [-1, 1], the soil height spans about 0.02 to 0.14.
            float n = periodic_fbm2(tile.u(x) * 16, tile.u(y) * 16, 16, 5, 0.55f, seed);
            s.height.at(x, y) = 0.08f + 0.06f * n;
        }
    }
    // Pebbles: small domes pressed into the soil.
    Rng rng(seed ^ 0x5EB1E5ull);
    // One pebble per 1800 pixels: a 512 tile gets 262144 / 1800 = 145.
    const int count = tile.size * tile.size / 1800;
    for (int i = 0; i < count; ++i) {
        float cx = static_cast<float>(rng.range(0, tile.size));
        float cy = static_cast<float>(rng.range(0, tile.size));
        float r = static_cast<float>(rng.range(1.5, 4.5));
        float h = static_cast<float>(rng.range(0.05, 0.12));
        int ir = static_cast<int>(std::ceil(r));
        for (int dy = -ir; dy <= ir; ++dy) {
            for (int dx = -ir; dx <= ir; ++dx) {
                // Squared distance of the pixel centre from the pebble point, in units of r; the
                // pixel is inside the dome when this is below 1.
                float d2 = ((dx + 0.5f) * (dx + 0.5f) + (dy + 0.5f) * (dy + 0.5f)) / (r * r);
                if (d2 >= 1) continue;
                // Adding tile.size first keeps the sum non-negative for these small offsets, so
                // pixels past the left or top edge land on the opposite side.
                int px = (static_cast<int>(cx) + dx + tile.size) % tile.size;
                int py = (static_cast<int>(cy) + dy + tile.size) % tile.size;
                // Hemisphere profile: 0.06 + h at the centre, falling to 0.06 at the rim. It
                // replaces only lower soil, so pebbles show where they rise above it.
                float v = 0.06f + h * std::sqrt(1 - d2);
                if (v > s.height.at(px, py)) {
                    s.height.at(px, py) = v;
                    s.pebble[static_cast<std::size_t>(py) * tile.size + px] = 1;
                }
            }
        }
    }
}

// Where grass grows: most of the tile, with a few thin patches of bare soil.
float grass_density(const Tile& tile, float x, float y, std::uint32_t seed) {
    // Small, scattered bare spots: large ones would mark out the tile when it
    // repeats across the ground.
    float n = periodic_fbm2(x / tile.size * 8, y / tile.size * 8, 8, 4, 0.5f, seed);
    // Density runs from 0.2 to 1: noise at or below -0.5 gives 0.2, and noise at or above -0.05
    // gives full grass.
    return 0.2f + 0.8f * smoothstep(-0.5f, -0.05f, n);
}

// Rejection sampling. Each attempt draws a position and keeps it only when a uniform draw does not
// exceed the grass density there.
void grow_blades(Surface& s, const Tile& tile, std::uint32_t seed) {
    Rng rng(seed);
    // One blade per 16 pixels: 16384 blades for a 512 tile.
    const int wanted = tile.size * tile.size / 16;
    int grown = 0;
    // The attempt cap ends the loop when low density everywhere would keep the wanted count out of
    // reach.
    for (int attempt = 0; grown < wanted && attempt < wanted * 4; ++attempt) {
        float rx = static_cast<float>(rng.range(0, tile.size));
        float ry = static_cast<float>(rng.range(0, tile.size));
        // The density noise has its own seed, different from the one the blade draws come from.
        float density = grass_density(tile, rx, ry, seed ^ 0xD3u);
        if (rng.uniform() > density) continue;
        ++grown;
        float angle = static_cast<float>(rng.range(0, 2 * kPi));
        float bend = static_cast<float>(rng.range(-0.7, 0.7));
        // Blades in thin patches are up to 40% shorter: the scale is 0.68 at density 0.2 and 1 at
        // density 1.
        float length = static_cast<float>(rng.range(9, 24)) * (0.6f + 0.4f * density);
        float width = static_cast<float>(rng.range(1.4, 2.8));
        float stand = static_cast<float>(rng.range(0.35, 1.0));  // how upright the tip is
        // Taken after the increment, so the first blade is 1 and 0 stays free to mean soil.
        std::uint32_t id = static_cast<std::uint32_t>(grown);
        // Two steps per pixel of length, so the discs overlap; a blade of length 9 takes 18 steps.
        int steps = static_cast<int>(length * 2);
        float px = rx, py = ry;
        for (int k = 0; k <= steps; ++k) {
            float t = static_cast<float>(k) / static_cast<float>(steps);
            // The turn grows with t squared, so a blade leaves its root along angle and curls near
            // the tip.
            float a = angle + bend * t * t;
            // Half-width tapers from 0.5 * width + 0.3 at the root to 0.3 at the tip, so even the
            // tip still covers a thin disc.
            float half = 0.5f * width * std::pow(1 - t, 0.7f) + 0.3f;
            // Roots start at 0.22, above the highest soil, and the tip reaches up to 0.22 + 0.7 *
            // stand.
            float top = 0.22f + 0.7f * stand * std::pow(t, 0.8f) * (0.7f + 0.3f * density);
            int ir = static_cast<int>(std::ceil(half));
            for (int dy = -ir; dy <= ir; ++dy) {
                for (int dx = -ir; dx <= ir; ++dx) {
                    int ix = static_cast<int>(std::floor(px)) + dx;
                    int iy = static_cast<int>(std::floor(py)) + dy;
                    float ox = ix + 0.5f - px, oy = iy + 0.5f - py;
                    float d2 = (ox * ox + oy * oy) / (half * half);
                    if (d2 >= 1) continue;
                    // A rounded cross-section gives each blade a midrib.
                    float h = top + 0.05f * (1 - d2);
                    // Double modulo, because a blade can walk far past either edge and ix may be
                    // negative.
                    int wx = ((ix % tile.size) + tile.size) % tile.size;
                    int wy = ((iy % tile.size) + tile.size) % tile.size;
                    // Where blades overlap, the higher one wins, so along and blade always
                    // describe the topmost blade.
                    if (h > s.height.at(wx, wy)) {
                        s.height.at(wx, wy) = h;
                        s.along.at(wx, wy) = t;
                        s.blade[static_cast<std::size_t>(wy) * tile.size + wx] = id;
                    }
                }
            }
            // Each step advances length / steps, so the whole walk covers the blade's length.
            px += std::cos(a) * length / steps;
            py += std::sin(a) * length / steps;
        }
    }
}

Colour soil_colour(const Tile& tile, int x, int y, bool pebble, std::uint32_t seed) {
    float n = periodic_fbm2(tile.u(x) * 32, tile.u(y) * 32, 32, 4, 0.6f, seed);
    Colour dark{0.21f, 0.16f, 0.115f}, light{0.36f, 0.29f, 0.21f};
    // 0.5 + 0.8n, clamped: n = 0 lands halfway between dark and light, and n at or above 0.625
    // gives light.
    Colour c = mix(dark, light, std::clamp(0.5f + 0.8f * n, 0.0f, 1.0f));
    if (pebble) c = mix(c, Colour{0.50f, 0.48f, 0.44f}, 0.7f);
    return c;
}

Colour blade_colour(std::uint32_t id, float along, float meadow, std::uint32_t seed) {
    static constexpr Colour kGreens[] = {
        {0.17f, 0.32f, 0.08f}, {0.24f, 0.42f, 0.10f}, {0.32f, 0.50f, 0.13f},
        {0.40f, 0.54f, 0.16f}, {0.20f, 0.38f, 0.12f},
    };
    // Both hashes depend only on the blade id, so every pixel of a blade gets the same hue.
    float pick = hash_unit(static_cast<std::int32_t>(id), 0, 0, seed);
    float shade = hash_unit(static_cast<std::int32_t>(id), 1, 0, seed);
    // The % 5 keeps a pick of exactly 1 from indexing past the table.
    Colour c = kGreens[static_cast<int>(pick * 5) % 5];
    // Large, soft patches of yellower grass keep the lawn from looking printed.
    c = mix(c, Colour{0.46f, 0.50f, 0.20f}, 0.2f * meadow);
    // Blades whose second hash falls below 0.04 turn straw-coloured.
    if (shade < 0.04f) c = Colour{0.55f, 0.48f, 0.28f};  // a dry blade now and then
    // Brightness rises from 0.62 at the root to 1.12 at the tip; values above 1 go through
    // to_unorm8.
    float light = 0.62f + 0.5f * along;
    return {c.r * light, c.g * light, c.b * light};
}

}  // namespace

LawnMaps make_lawn(int size, std::uint32_t seed) {
    Tile tile{size};
    // along starts at -1 and blade at 0, the soil values, so untouched pixels read as soil.
    Surface s{Plane(size, size), Plane(size, size, -1.0f),
              std::vector<std::uint32_t>(static_cast<std::size_t>(size) * size, 0),
              std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size, 0)};
    // Soil and blades get different seeds (seed + 1 and seed + 2), so their random draws differ.
    lay_soil(s, tile, seed + 1);
    grow_blades(s, tile, seed + 2);

    const Plane& h = s.height;
    // The wide radius grows with size: 8 pixels at 512, 20 at 2048.
    Plane wide = blur_wrapped(h, size / 128 + 4);
    Plane near = blur_wrapped(h, 2);

    LawnMaps out{Image(size, size), Image(size, size), Image(size, size), Image(size, size),
                 Image(size, size)};
    const float normal_strength = 5.0f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            std::size_t i = static_cast<std::size_t>(y) * size + x;
            // Pixels below their wide neighbourhood darken. A mean 0.3 above h gives 1 - 0.66 =
            // 0.34; the result is clamped to [0.15, 1].
            float occlusion =
                std::clamp(1.0f - 2.2f * std::max(0.0f, wide.at(x, y) - h.at(x, y)), 0.15f, 1.0f);
            // The same idea at radius 2 with a steeper factor, floored at 0.25, marks narrow gaps
            // between blades.
            float crevice =
                std::clamp(1.0f - 3.0f * std::max(0.0f, near.at(x, y) - h.at(x, y)), 0.25f, 1.0f);
            float meadow =
                0.5f + 0.5f * periodic_fbm2(tile.u(x) * 3, tile.u(y) * 3, 3, 3, 0.5f, seed + 7);
            bool grass = s.blade[i] != 0;
            Colour c = grass ? blade_colour(s.blade[i], s.along.at(x, y), meadow, seed + 3)
                             : soil_colour(tile, x, y, s.pebble[i] != 0, seed + 4);
            // Only a trace of the occlusion goes into the colour: the shading
            // gets the real thing from the occlusion map.
            float baked = 0.75f + 0.25f * occlusion;
            out.albedo.at(x, y) =
                Rgba8{to_unorm8(c.r * baked), to_unorm8(c.g * baked), to_unorm8(c.b * baked), 255};

            // Central differences with wrap-around keep the normals seamless.
            float ddx = (h.wrapped(x + 1, y) - h.wrapped(x - 1, y)) * 0.5f;
            float ddy = (h.wrapped(x, y + 1) - h.wrapped(x, y - 1)) * 0.5f;
            // Image y grows downward while the normal's y points up the picture, hence the
            // opposite signs. A height rising 0.02 per pixel in x gives nx = -0.1.
            float nx = -ddx * normal_strength, ny = ddy * normal_strength, nz = 1.0f;
            float len = std::sqrt(nx * nx + ny * ny + nz * nz);
            // Maps each unit component from [-1, 1] to [0, 1] before quantising.
            out.normal.at(x, y) =
                Rgba8{to_unorm8(nx / len * 0.5f + 0.5f), to_unorm8(ny / len * 0.5f + 0.5f),
                      to_unorm8(nz / len * 0.5f + 0.5f), 255};

            std::uint8_t ao = to_unorm8(occlusion);
            out.ao.at(x, y) = Rgba8{ao, ao, ao, 255};
            std::uint8_t cav = to_unorm8(crevice);
            out.cavity.at(x, y) = Rgba8{cav, cav, cav, 255};

            float rough;
            if (grass) {
                float jitter = hash_unit(static_cast<std::int32_t>(s.blade[i]), 2, 0, seed);
                // Grass roughness is 0.5 + 0.2 * jitter plus up to 0.1 more toward the root.
                rough = 0.5f + 0.2f * jitter + 0.1f * (1 - s.along.at(x, y));
            } else {
                // Pebbles are smoother than the bare soil.
                rough = s.pebble[i] ? 0.7f : 0.92f;
            }
            std::uint8_t r8 = to_unorm8(rough);
            out.roughness.at(x, y) = Rgba8{r8, r8, r8, 255};
        }
    }
    return out;
}

}  // namespace qnr::assetgen
