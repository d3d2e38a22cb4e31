/*
 * Renders the galaxy cube map by evaluating one radiance function of direction at every texel of
 * six faces. GalaxySky combines a disc and halo shaped by latitude and longitude with a flattened
 * bulge, and tints between a bluish disc colour and a warm bulge colour. It then adds fourteen
 * reddish nebulae placed once from the seed, sums stars from a hashed lattice, and dims the result
 * through dust that takes more blue than red. Every random choice takes the seed or a fixed offset
 * from it. make_galaxy shares one GalaxySky across parallel rows, calling only its const radiance.
 */
#include "tools/assetgen/galaxy.hpp"

#include <algorithm>
#include <cmath>

#include "tools/assetgen/cube_faces.hpp"
#include "tools/assetgen/noise.hpp"
#include "tools/assetgen/parallel.hpp"
#include "tools/assetgen/random.hpp"

namespace qnr::assetgen {
namespace {

constexpr float kPi = 3.14159265f;

struct Rgb {
    float r = 0, g = 0, b = 0;
};

// A Hermite ease from 0 at a to 1 at b: halfway between them it gives 0.5.
float smoothstep(float a, float b, float x) {
    float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Emission nebulae: a few reddish glows scattered along the plane.
struct Nebula {
    Direction centre;
    float radius;
    float strength;
};

// Longitude is uniform over the whole circle. Latitude is rng.normal() scaled by 0.05 radians, so
// the nebulae hug the plane. The vector uses y as latitude and measures longitude from +x towards
// +z, matching atan2(d.z, d.x) in radiance.
std::vector<Nebula> place_nebulae(std::uint32_t seed) {
    Rng rng(seed);
    std::vector<Nebula> out;
    for (int i = 0; i < 14; ++i) {
        float l = static_cast<float>(rng.range(-kPi, kPi));
        float b = static_cast<float>(rng.normal() * 0.05);
        out.push_back({{std::cos(b) * std::cos(l), std::sin(b), std::cos(b) * std::sin(l)},
                       static_cast<float>(rng.range(0.01, 0.035)),
                       static_cast<float>(rng.range(0.03, 0.09))});
    }
    return out;
}

class GalaxySky {
  public:
    // A face spans 2 units of direction space, hence 2 / face_size per texel. For face_size 2048
    // that gives a texel of about 0.00098, cells of about 0.0021 and a star sigma of about
    // 0.00054.
    GalaxySky(int face_size, std::uint32_t seed) : seed_(seed), nebulae_(place_nebulae(seed + 5)) {
        // Star cells about two texels wide, and a star blur of about half a texel.
        texel_ = 2.0f / static_cast<float>(face_size);
        cell_ = 2.2f * texel_;
        star_sigma_ = 0.55f * texel_;
    }

    Rgb radiance(const Direction& d) const {
        const float b = std::asin(std::clamp(d.y, -1.0f, 1.0f));  // latitude
        const float l = std::atan2(d.z, d.x);                     // longitude, 0 at the centre
        // A Gaussian in longitude: 1 at the centre, e^-1 at ±1.3 radians.
        const float centre = std::exp(-(l / 1.3f) * (l / 1.3f));

        // Star clouds: the disc's light comes in clumps.
        float clumps = fbm3(d.x * 5, d.y * 5, d.z * 5, 5, 0.55f, seed_);
        float mottling = fbm3(d.x * 28, d.y * 28, d.z * 28, 3, 0.5f, seed_ + 1);
        // The disc's half-thickness in radians, about 0.12 at the far side and 0.20 at the centre,
        // varied by the clumps.
        float thickness = 0.12f + 0.08f * centre + 0.035f * clumps;
        float disc = (0.3f + 0.7f * centre) * std::exp(-(b / thickness) * (b / thickness));
        disc *= std::clamp(0.5f + 1.0f * clumps + 0.35f * mottling, 0.05f, 1.8f);
        float halo = 0.08f * (0.3f + 0.7f * centre) * std::exp(-(b / 0.35f) * (b / 0.35f));

        // The bulge, a little flattened.
        float e = std::sqrt(l * l + 2.2f * b * b);
        float bulge =
            0.9f * std::exp(-(e / 0.2f) * (e / 0.2f)) + 0.25f * std::exp(-(e / 0.5f) * (e / 0.5f));

        Rgb light;
        const Rgb disc_colour{0.80f, 0.86f, 1.0f}, bulge_colour{1.0f, 0.82f, 0.60f};
        // The bulge's share of the disc and bulge light. The 1e-4 keeps the denominator above zero
        // far from the plane, where both fade.
        const float warm = std::clamp(bulge / (bulge + disc + 1e-4f), 0.0f, 1.0f);
        const float total = disc + halo + bulge;
        light.r = total * (disc_colour.r + (bulge_colour.r - disc_colour.r) * warm);
        light.g = total * (disc_colour.g + (bulge_colour.g - disc_colour.g) * warm);
        light.b = total * (disc_colour.b + (bulge_colour.b - disc_colour.b) * warm);

        for (const Nebula& n : nebulae_) {
            float dot = d.x * n.centre.x + d.y * n.centre.y + d.z * n.centre.z;
            // For unit vectors |d - c|² = 2 - 2 cos θ. Beyond 3 radii the Gaussian is below e^-9,
            // so those nebulae are skipped.
            float ang2 = 2.0f * (1.0f - dot);  // squared chord, close to the squared angle
            float r2 = n.radius * n.radius;
            if (ang2 > 9 * r2) continue;
            float glow = n.strength * std::exp(-ang2 / r2) *
                         (0.6f + 0.4f * fbm3(d.x * 60, d.y * 60, d.z * 60, 3, 0.5f, seed_ + 9));
            light.r += glow;
            light.g += 0.35f * glow;
            light.b += 0.45f * glow;
        }

        // Dust: dark filaments hugging the plane, slightly wavy.
        float lane_b =
            b - 0.035f * fbm3(d.x * 1.5f, d.y * 1.5f, d.z * 1.5f, 3, 0.5f, seed_ + 6) - 0.006f;
        float lane_w = 0.42f * thickness;
        float lane = std::exp(-(lane_b / lane_w) * (lane_b / lane_w));
        float ridges = 1.0f - std::fabs(fbm3(d.x * 7 + 3.1f, d.y * 7, d.z * 7, 5, 0.5f, seed_ + 2));
        // Large gaps break the lane into separate clouds and rifts.
        float patches =
            smoothstep(-0.25f, 0.35f, fbm3(d.x * 2.5f, d.y * 2.5f, d.z * 2.5f, 3, 0.5f, seed_ + 3));
        float clouds = smoothstep(0.4f, 0.92f, ridges) * (0.3f + 0.7f * patches);
        float wisps =
            std::exp(-(b / 0.22f) * (b / 0.22f)) *
            smoothstep(0.62f, 1.0f,
                       1.0f - std::fabs(fbm3(d.x * 6, d.y * 6, d.z * 6, 4, 0.55f, seed_ + 4)));
        // Optical depth from three parts: the narrow lane's ridged clouds, a weaker patchy lane
        // term, and broader wisps.
        float depth = 2.2f * lane * clouds + 0.3f * lane * patches + 0.9f * wisps;

        Rgb stars = star_field(d, b, depth);
        // Blue light is dimmed more than red behind the dust.
        Rgb out;
        // Extinction factors of 0.9, 1.0 and 1.15 per unit depth redden what shows through the
        // dust.
        out.r = (light.r + stars.r) * std::exp(-depth * 0.9f);
        out.g = (light.g + stars.g) * std::exp(-depth * 1.0f);
        out.b = (light.b + stars.b) * std::exp(-depth * 1.15f);
        return out;
    }

  private:
    // Faint stars, one chance per cell of a lattice around the sphere; denser
    // near the plane.
    Rgb star_field(const Direction& d, float b, float depth) const {
        const float px = d.x / cell_, py = d.y / cell_, pz = d.z / cell_;
        const int cx = static_cast<int>(std::floor(px));
        const int cy = static_cast<int>(std::floor(py));
        const int cz = static_cast<int>(std::floor(pz));
        const float band = std::exp(-(b / 0.2f) * (b / 0.2f));
        const float chance = 0.025f + 0.09f * band;
        Rgb sum;
        for (int k = -1; k <= 1; ++k) {
            for (int j = -1; j <= 1; ++j) {
                for (int i = -1; i <= 1; ++i) {
                    const std::uint32_t h = hash3(cx + i, cy + j, cz + k, seed_ + 17);
                    if (static_cast<float>(h & 0xFFFF) / 65536.0f >= chance) continue;
                    float sx = (cx + i + hash_unit(cx + i, cy + j, cz + k, seed_ + 18)) * cell_;
                    float sy = (cy + j + hash_unit(cx + i, cy + j, cz + k, seed_ + 19)) * cell_;
                    float sz = (cz + k + hash_unit(cx + i, cy + j, cz + k, seed_ + 20)) * cell_;
                    float len = std::sqrt(sx * sx + sy * sy + sz * sz);
                    // Only cells near the sphere hold stars that lie on it.
                    if (std::fabs(len - 1.0f) > 0.5f * cell_) continue;
                    sx /= len, sy /= len, sz /= len;
                    float dx = d.x - sx, dy = d.y - sy, dz = d.z - sz;
                    float dist2 = dx * dx + dy * dy + dz * dz;
                    float u = static_cast<float>(h >> 16) / 65536.0f;
                    // With u to the sixth power, most stars are faint: u = 0.5 gives about 0.018
                    // and the brightest reach about 0.412.
                    float brightness = 0.4f * u * u * u * u * u * u + 0.012f;
                    // A Gaussian splat over the squared chord distance from the star's point.
                    float w = brightness * std::exp(-dist2 / (2 * star_sigma_ * star_sigma_));
                    // Star colour from bluish to orange.
                    float t = hash_unit(cx + i, cy + j, cz + k, seed_ + 21);
                    sum.r += w * (0.75f + 0.35f * t);
                    sum.g += w * (0.85f + 0.05f * t);
                    sum.b += w * (1.10f - 0.45f * t);
                }
            }
        }
        (void)depth;
        return sum;
    }

    std::uint32_t seed_;
    std::vector<Nebula> nebulae_;
    float texel_ = 0, cell_ = 0, star_sigma_ = 0;
};

// Soft shoulder instead of a hard clip, then the sRGB curve.
std::uint8_t encode(float linear) {
    // A shoulder that never clips: linear 0 stays 0, small values scale by about 1.6, and linear 1
    // maps to about 0.80.
    float v = 1.0f - std::exp(-1.6f * linear);
    return to_unorm8(linear_to_srgb(v));
}

}  // namespace

std::array<Image, 6> make_galaxy(int face_size, std::uint32_t seed) {
    GalaxySky sky(face_size, seed);
    std::array<Image, 6> faces;
    for (auto& f : faces) f = Image(face_size, face_size);
    // Each of the 6 × face_size tasks is one row of one face and writes only that row, so the
    // tasks share nothing writable.
    parallel_for(6 * face_size, [&](int row) {
        const int face = row / face_size, j = row % face_size;
        for (int i = 0; i < face_size; ++i) {
            Rgb c = sky.radiance(cube_texel_direction(face, i, j, face_size));
            // The floor is added in linear light before encoding, with blue 1.3 times higher for a
            // bluish black.
            const float dark = 0.0025f;  // the sky is never quite black
            faces[face].at(i, j) =
                Rgba8{encode(c.r + dark), encode(c.g + dark), encode(c.b + 1.3f * dark), 255};
        }
    });
    return faces;
}

}  // namespace qnr::assetgen
