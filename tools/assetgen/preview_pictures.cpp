/*
 * Renders preview images for inspecting generated data: a slope-shaded top view of a height field,
 * an equirectangular star chart, and a vertical stack that joins such images into one sheet. Each
 * function returns a new Image and keeps no state.
 */
#include "tools/assetgen/preview_pictures.hpp"

#include <algorithm>
#include <cmath>

namespace qnr::assetgen {

Image terrain_relief(const std::vector<std::uint16_t>& samples, int side) {
    auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
    // At least 1, so a flat field divides by 1 rather than 0 and gives v = 0 everywhere.
    const float range = std::max(1.0f, static_cast<float>(*hi - *lo));
    // Heights in world units; indices clamp to the edge, so border pixels reuse their own sample
    // in place of the missing neighbour.
    auto world_height = [&](int i, int j) {
        i = std::clamp(i, 0, side - 1);
        j = std::clamp(j, 0, side - 1);
        return samples[static_cast<std::size_t>(j) * side + i] / 2048.0f;
    };
    Image relief(side, side);
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            float v = (samples[static_cast<std::size_t>(j) * side + i] - *lo) / range;
            // Central differences tilt a mid-grey: flat ground gives 0.5, and a 0.25-unit rise
            // from the west to the east neighbour gives 1.0.
            float shade =
                std::clamp(0.5f + 2.0f * (world_height(i + 1, j) - world_height(i - 1, j)) -
                               2.0f * (world_height(i, j + 1) - world_height(i, j - 1)),
                           0.0f, 1.0f);
            // Blue follows height alone; for v = 1 and shade = 0.5, red is 0.25 + 0.25 + 0.1 =
            // 0.6.
            relief.at(i, j) = Rgba8{to_unorm8(0.25f + 0.5f * v * shade + 0.2f * shade),
                                    to_unorm8(0.35f + 0.45f * v * shade + 0.15f * shade),
                                    to_unorm8(0.2f + 0.3f * v), 255};
        }
    }
    return relief;
}

Image star_chart(const std::vector<vessik::mesh::StarVertex>& stars) {
    constexpr int kW = 1024, kH = 512;
    constexpr float kPi = 3.14159265f;
    std::vector<float> acc(static_cast<std::size_t>(kW) * kH * 3, 0.0f);
    for (const auto& s : stars) {
        float lon = std::atan2(s.pos.z, s.pos.x);
        float lat = std::asin(std::clamp(s.pos.y, -1.0f, 1.0f));
        // lon = 0 lands at cx = 512, lon = pi/2 at cx = 256, and a star at y = 1 on the top row.
        float cx = (0.5f - lon / (2 * kPi)) * kW, cy = (0.5f - lat / kPi) * kH;
        // Chromaticity through the XYZ to linear sRGB matrix, then the flux.
        float X = s.xyz.x / s.xyz.y, Z = s.xyz.z / s.xyz.y;
        float rgb[3] = {3.2406254f * X - 1.537208f - 0.4986286f * Z,
                        -0.9689307f * X + 1.8757561f + 0.041517522f * Z,
                        0.05571012f * X - 0.20402105f + 1.0569959f * Z};
        // Dividing by the largest component keeps hue only; brightness comes from gain and radius.
        float top = std::max({rgb[0], rgb[1], rgb[2]});
        float flux = s.xyz.y;
        // Flux 1 (magnitude 0) gives radius 1.8 and gain 3.08; magnitude 6.5 (flux about 0.0025)
        // gives about 0.87 and 0.23.
        float radius = 0.6f + 1.2f * std::pow(flux, 0.25f);
        float gain = 0.08f + 3.0f * std::pow(flux, 0.5f);
        for (int dy = -4; dy <= 4; ++dy) {
            for (int dx = -4; dx <= 4; ++dx) {
                int x = static_cast<int>(cx) + dx, y = static_cast<int>(cy) + dy;
                // The 9 x 9 footprint is clipped at the border and does not wrap across the
                // longitude seam.
                if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
                float ox = x + 0.5f - cx, oy = y + 0.5f - cy;
                float w = gain * std::exp(-(ox * ox + oy * oy) / (radius * radius));
                for (int c = 0; c < 3; ++c) {
                    acc[(static_cast<std::size_t>(y) * kW + x) * 3 + c] +=
                        w * std::max(rgb[c], 0.0f) / top;
                }
            }
        }
    }
    Image chart(kW, kH);
    for (std::size_t i = 0; i < chart.pixels.size(); ++i) {
        // Stars have been summed in linear light; a small floor, higher in blue, tints empty sky
        // before conversion.
        chart.pixels[i] = Rgba8{to_unorm8(linear_to_srgb(acc[i * 3] + 0.01f)),
                                to_unorm8(linear_to_srgb(acc[i * 3 + 1] + 0.01f)),
                                to_unorm8(linear_to_srgb(acc[i * 3 + 2] + 0.015f)), 255};
    }
    return chart;
}

Image stack_vertically(const std::vector<Image>& parts) {
    // Width of the widest part, height of all parts summed; narrower parts leave the dark ground
    // showing on the right.
    int width = 0, height = 0;
    for (const Image& p : parts) {
        width = std::max(width, p.width);
        height += p.height;
    }
    Image sheet(width, height);
    for (auto& p : sheet.pixels) p = Rgba8{24, 28, 36, 255};
    int y = 0;
    for (const Image& p : parts) {
        for (int r = 0; r < p.height; ++r)
            for (int x = 0; x < p.width; ++x) sheet.at(x, y + r) = p.at(x, r);
        y += p.height;
    }
    return sheet;
}

}  // namespace qnr::assetgen
