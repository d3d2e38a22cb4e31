/*
 * Draws the application icon by point-sampling a procedural scene. shade returns the colour at a
 * point of the unit square, or nothing outside the rounded tile. It paints layers in order — sky
 * gradient, sun glows and discs, the planet's curve, then the three faces of a box — each painting
 * over the ones before. draw_icon averages 36 samples per pixel and uses the covered fraction as
 * alpha, and write_icons writes one PNG per size into a directory named after that size.
 */
#include "tools/assetgen/icon.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "tools/assetgen/files.hpp"

namespace qnr::assetgen {

namespace {

struct Colour {
    float r, g, b;
};

Colour mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

struct Point {
    float x, y;
};

// Inside a convex polygon given in either winding.
template <std::size_t N>
bool inside(const std::array<Point, N>& poly, Point p) {
    int sign = 0;
    for (std::size_t i = 0; i < N; ++i) {
        const Point a = poly[i];
        const Point b = poly[(i + 1) % N];
        const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        const int s = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
        if (s == 0) continue;
        if (sign == 0) sign = s;
        if (s != sign) return false;
    }
    return true;
}

// A point is inside when its distance from the inner square [lo, hi]² is at most radius. With
// margin 0.03 and radius 0.19, the inner square is [0.22, 0.78]², so (0.05, 0.05) lies 0.17 out on
// both axes: 0.0578 > 0.0361, outside.
bool in_rounded_square(Point p, float margin, float radius) {
    const float lo = margin + radius;
    const float hi = 1.0f - margin - radius;
    const float dx = std::max({lo - p.x, 0.0f, p.x - hi});
    const float dy = std::max({lo - p.y, 0.0f, p.y - hi});
    return dx * dx + dy * dy <= radius * radius;
}

float distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The scene in unit coordinates, y down; nothing when outside the tile.
std::optional<Colour> shade(Point p) {
    if (!in_rounded_square(p, 0.03f, 0.19f)) return std::nullopt;

    // Dusk: deep blue overhead, paler towards the horizon.
    Colour c =
        mix({0.05f, 0.10f, 0.28f}, {0.38f, 0.58f, 0.86f}, std::clamp(p.y / 0.72f, 0.0f, 1.0f));

    const Point big_sun{0.64f, 0.36f};
    const Point small_sun{0.30f, 0.24f};
    // Gaussian glows around each sun, capped at 1 when mixed so that overlapping glows cannot
    // overshoot.
    const float glow = 0.55f * std::exp(-std::pow(distance(p, big_sun) / 0.20f, 2.0f)) +
                       0.30f * std::exp(-std::pow(distance(p, small_sun) / 0.12f, 2.0f));
    c = mix(c, {1.0f, 0.86f, 0.60f}, std::min(glow, 1.0f));
    // The discs overwrite the glow; where they overlap, the small sun, tested last, wins.
    if (distance(p, big_sun) <= 0.12f) c = {1.0f, 0.94f, 0.70f};
    if (distance(p, small_sun) <= 0.065f) c = {1.0f, 0.66f, 0.34f};

    // The planet's curve, its rim lit by the suns.
    const Point planet{0.5f, 1.9f};
    // The planet's centre lies far below the tile, so only an arc of it shows, topping out at y =
    // 0.7. depth is how far inside the rim a point is: the first 0.018 is the lit rim, then it
    // darkens over 0.25.
    const float depth = 1.2f - distance(p, planet);
    if (depth >= 0) {
        c = depth < 0.018f ? Colour{0.52f, 0.74f, 0.36f}
                           : mix({0.30f, 0.55f, 0.24f}, {0.12f, 0.28f, 0.12f},
                                 std::min((depth - 0.018f) / 0.25f, 1.0f));
    }

    // A graybox standing on the ground, lit from the big sun's side.
    const std::array<Point, 4> front{
        {{0.20f, 0.58f}, {0.36f, 0.58f}, {0.36f, 0.74f}, {0.20f, 0.74f}}};
    const std::array<Point, 4> top{
        {{0.20f, 0.58f}, {0.36f, 0.58f}, {0.41f, 0.53f}, {0.25f, 0.53f}}};
    const std::array<Point, 4> side{
        {{0.36f, 0.58f}, {0.41f, 0.53f}, {0.41f, 0.69f}, {0.36f, 0.74f}}};
    // Later faces win on their shared edges, since edge points count as inside.
    if (inside(front, p)) c = {0.56f, 0.57f, 0.60f};
    if (inside(top, p)) c = {0.80f, 0.80f, 0.82f};
    if (inside(side, p)) c = {0.70f, 0.70f, 0.73f};
    return c;
}

}  // namespace

// Samples sit at the centres of a 6 × 6 subgrid of each pixel.
Image draw_icon(int size) {
    // Supersampled: each pixel is the mean of a 6 x 6 grid of samples, so
    // edges are smooth at every size.
    constexpr int kGrid = 6;
    Image image(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float r = 0, g = 0, b = 0;
            int covered = 0;
            for (int sy = 0; sy < kGrid; ++sy) {
                for (int sx = 0; sx < kGrid; ++sx) {
                    const Point p{(static_cast<float>(x) + (sx + 0.5f) / kGrid) / size,
                                  (static_cast<float>(y) + (sy + 0.5f) / kGrid) / size};
                    if (const auto c = shade(p)) {
                        r += c->r;
                        g += c->g;
                        b += c->b;
                        ++covered;
                    }
                }
            }
            Rgba8& out = image.at(x, y);
            // Example: 18 of 36 samples inside gives 0.5, which rounds to alpha 128. The colour
            // averages only the covered samples, so it is not premultiplied.
            out.a = to_unorm8(static_cast<float>(covered) / (kGrid * kGrid));
            if (covered > 0) {
                const float n = static_cast<float>(covered);
                out.r = to_unorm8(r / n);
                out.g = to_unorm8(g / n);
                out.b = to_unorm8(b / n);
            } else {
                // Fully transparent pixels are set to black.
                out.r = out.g = out.b = 0;
            }
        }
    }
    return image;
}

// Stops at the first failed write and returns it; sizes written before it stay on disk. For size
// 64, the path is root/64x64/apps/NAME.png.
Status write_icons(const std::filesystem::path& root, std::string_view name,
                   std::span<const int> sizes) {
    for (const int size : sizes) {
        const auto path =
            root / fmt::format("{0}x{0}", size) / "apps" / fmt::format("{}.png", name);
        if (auto ok = write_png(path, draw_icon(size)); !ok) return ok;
    }
    return {};
}

}  // namespace qnr::assetgen
