/*
 * For each patch of the height field, picks the coarsest mesh level it can be drawn at, and which
 * patches the view can see. The constructor precomputes each patch's bounding box and, for each
 * level, the largest height difference between that level's triangles and the exact samples.
 * select uses the eye's distance to each box to pick levels, culls boxes against the frustum
 * planes, gives each edge the coarser of the two levels meeting there, and sorts the draws by
 * distance. patch_indices builds the index lists the levels are drawn with, and pack_patch packs a
 * draw into the word the shader reads.
 */
#include "client/scene/terrain/terrain_patches.hpp"

#include <algorithm>
#include <cmath>

namespace qnr::client {

namespace {

// The same expression as the height query and the vertex shader.
float world_height(std::uint16_t sample) {
    return (static_cast<float>(sample) + 4096.0f) * -0.00048828125f + 32.0f;
}

// Subtracted from sample columns and rows so that world x and z are measured from the field's
// middle, with z falling as the row grows.
constexpr float kFieldCentre = 256.5f;

// Even rows of quads split along (c + 1, r)-(c, r + 1), odd rows along
// (c, r)-(c + 1, r + 1): the triangles the full-detail strip drew.
float level_height(const TerrainHeights& heights, std::uint32_t origin_i, std::uint32_t origin_j,
                   std::uint32_t step, std::uint32_t i, std::uint32_t j) {
    // Gives the height that a level's mesh, with quads `step` samples wide, shows at sample (i, j)
    // of the patch. The cell is clamped, so an i or j equal to kPatchQuads falls in the last cell
    // with u or v of 1. With step 2, i = 5 gives cx = 2 and u = 0.5.
    const std::uint32_t quads = kPatchQuads / step;
    const std::uint32_t cx = std::min(i / step, quads - 1);
    const std::uint32_t cy = std::min(j / step, quads - 1);
    const float u = static_cast<float>(i - cx * step) / static_cast<float>(step);
    const float v = static_cast<float>(j - cy * step) / static_cast<float>(step);
    auto at = [&](std::uint32_t c, std::uint32_t r) {
        return world_height(heights.sample(origin_i + c * step, origin_j + r * step));
    };
    const float h00 = at(cx, cy), h10 = at(cx + 1, cy);
    const float h01 = at(cx, cy + 1), h11 = at(cx + 1, cy + 1);
    // Each branch interpolates over the triangle of the split that holds (u, v), so the error is
    // measured against what the coarse mesh really draws.
    if ((cy & 1u) == 0) {
        if (u + v <= 1.0f) return h00 + u * (h10 - h00) + v * (h01 - h00);
        return h11 + (1.0f - u) * (h01 - h11) + (1.0f - v) * (h10 - h11);
    }
    if (u >= v) return h00 + u * (h10 - h00) + v * (h11 - h10);
    return h00 + v * (h01 - h00) + u * (h11 - h01);
}

float distance_to(const TerrainPatches::Bounds& b, const std::array<float, 3>& p) {
    // Each axis adds only the gap outside the box, so a point inside gives 0.
    const float dx = std::max({b.min_x - p[0], 0.0f, p[0] - b.max_x});
    const float dy = std::max({b.min_y - p[1], 0.0f, p[1] - b.max_y});
    const float dz = std::max({b.min_z - p[2], 0.0f, p[2] - b.max_z});
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool box_visible(const TerrainPatches::Bounds& b, const std::array<Plane, 5>& planes) {
    for (const Plane& p : planes) {
        // The corner furthest along the plane's normal.
        const float x = p[0] >= 0.0f ? b.max_x : b.min_x;
        const float y = p[1] >= 0.0f ? b.max_y : b.min_y;
        const float z = p[2] >= 0.0f ? b.max_z : b.min_z;
        // Only the sign is tested, so the planes need not be normalised.
        if (p[0] * x + p[1] * y + p[2] * z + p[3] < 0.0f) return false;
    }
    return true;
}

// Quads of a level no larger than this on screen: the vertex normals are
// interpolated across them, so a flat patch still gets enough vertices to
// light like the full-detail ground.
constexpr float kMaxQuadPixels = 16.0f;

}  // namespace

PatchIndices patch_indices() {
    PatchIndices out;
    for (std::uint32_t level = 0; level < kPatchLevels; ++level) {
        const std::uint32_t n = level_quads(level);
        // All levels share one index array, with first and count giving each level's range.
        // Indices are relative to the patch's vertex base, laid out n + 1 to a row. With n = 2,
        // vertex(1, 1) = 4, and the first quad of row 0 gives 0, 3, 1, 1, 3, 4.
        out.first[level] = static_cast<std::uint32_t>(out.indices.size());
        auto vertex = [n](std::uint32_t c, std::uint32_t r) {
            // The 16-bit cast holds only while (n + 1)² is at most 65536.
            return static_cast<std::uint16_t>(r * (n + 1) + c);
        };
        for (std::uint32_t r = 0; r < n; ++r) {
            for (std::uint32_t c = 0; c < n; ++c) {
                const std::uint16_t a = vertex(c, r), b = vertex(c + 1, r);
                const std::uint16_t d = vertex(c, r + 1), e = vertex(c + 1, r + 1);
                if ((r & 1u) == 0) {
                    out.indices.insert(out.indices.end(), {a, d, b, b, d, e});
                } else {
                    out.indices.insert(out.indices.end(), {a, d, e, a, e, b});
                }
            }
        }
        out.count[level] = static_cast<std::uint32_t>(out.indices.size()) - out.first[level];
    }
    return out;
}

std::array<Plane, 5> frustum_planes(const Mat4& m) {
    // Rows of the column-major matrix.
    auto row = [&m](int r) { return Plane{m[r], m[4 + r], m[8 + r], m[12 + r]}; };
    const Plane x = row(0), y = row(1), w = row(3);
    std::array<Plane, 5> out{};
    // Keeps w + x, w - x, w + y, w - y and w all non-negative. No far or depth plane is tested.
    out[4] = w;
    for (int k = 0; k < 4; ++k) {
        out[0][k] = w[k] + x[k];
        out[1][k] = w[k] - x[k];
        out[2][k] = w[k] + y[k];
        out[3][k] = w[k] - y[k];
    }
    return out;
}

std::uint32_t pack_patch(const PatchDraw& draw) {
    // The level goes in bits 0-2 and edge e in bits 3 + 3e, so the four edges select fills end at
    // bit 14; each value must fit in three bits. Level 1 with edges {1, 2, 1, 3} packs to 1 + 8 +
    // 128 + 512 + 12288 = 12937.
    std::uint32_t word = draw.level;
    for (std::size_t e = 0; e < draw.edges.size(); ++e) {
        word |= std::uint32_t{draw.edges[e]} << (3 + 3 * e);
    }
    return word;
}

TerrainPatches::TerrainPatches(const TerrainHeights& heights) {
    for (std::uint32_t patch = 0; patch < kPatchCount; ++patch) {
        // Patches are numbered row by row. Each covers kPatchQuads + 1 samples a side, so
        // neighbours share their border row or column of samples.
        const std::uint32_t oi = (patch % kPatchesPerSide) * kPatchQuads;
        const std::uint32_t oj = (patch / kPatchesPerSide) * kPatchQuads;
        float top = world_height(heights.sample(oi, oj)), bottom = top;
        for (std::uint32_t j = 0; j <= kPatchQuads; ++j) {
            for (std::uint32_t i = 0; i <= kPatchQuads; ++i) {
                const float h = world_height(heights.sample(oi + i, oj + j));
                top = std::min(top, h);
                bottom = std::max(bottom, h);
            }
        }
        const float x0 = static_cast<float>(oi) - kFieldCentre;
        const float z1 = kFieldCentre - static_cast<float>(oj);
        // The y extent runs from the least to the greatest world height among all the patch's
        // samples.
        bounds_[patch] = {x0, top, z1 - kPatchQuads, x0 + kPatchQuads, bottom, z1};

        float worst = 0.0f;
        for (std::uint32_t level = 1; level < kPatchLevels; ++level) {
            // Level l takes every 2^l-th sample: step 2 at level 1, step 4 at level 2.
            const std::uint32_t step = 1u << level;
            for (std::uint32_t j = 0; j <= kPatchQuads; ++j) {
                for (std::uint32_t i = 0; i <= kPatchQuads; ++i) {
                    const float exact = world_height(heights.sample(oi + i, oj + j));
                    worst = std::max(worst,
                                     std::abs(level_height(heights, oi, oj, step, i, j) - exact));
                }
            }
            // Never less than a finer level's: the choice may then stop at
            // the first level that is too coarse.
            errors_[patch][level] = worst;
        }
    }
}

void TerrainPatches::select(const PatchView& view, PatchSelection& out) {
    out.draws.clear();
    out.vertices = 0;
    out.indices = 0;
    const std::array<Plane, 5> planes = frustum_planes(view.view_projection);
    for (std::uint32_t patch = 0; patch < kPatchCount; ++patch) {
        const float d = distance_to(bounds_[patch], view.eye);
        distances_[patch] = d;
        std::uint8_t level = 0;
        // With max_error_pixels 0, every patch stays at level 0.
        if (view.max_error_pixels > 0.0f) {
            for (std::uint32_t l = kPatchLevels - 1; l > 0; --l) {
                const float step = static_cast<float>(1u << l);
                // Both tests are the pixel limits multiplied through by d, so a zero distance (eye
                // inside the box) fails the quad test and keeps level 0. With 1663 pixels per
                // unit, level 3 (step 8) passes the quad test from d ≈ 832 on, since 8 * 1663 ≈
                // 13304 ≤ 16 d. It then also needs an error below 0.5 d / 1663 units.
                if (errors_[patch][l] * view.pixels_per_unit <= view.max_error_pixels * d &&
                    step * view.pixels_per_unit <= kMaxQuadPixels * d) {
                    level = static_cast<std::uint8_t>(l);
                    break;
                }
            }
        }
        // Levels of all patches, visible or not, are set before any draw is built, because an edge
        // reads its neighbour's level.
        levels_[patch] = level;
    }
    for (std::uint32_t patch = 0; patch < kPatchCount; ++patch) {
        if (!box_visible(bounds_[patch], planes)) continue;
        const std::uint32_t c = patch % kPatchesPerSide, r = patch / kPatchesPerSide;
        PatchDraw draw;
        draw.patch = static_cast<std::uint16_t>(patch);
        draw.level = levels_[patch];
        // A shared edge takes the coarser of the two levels, so both patches meet it with the same
        // vertices, while at the field's border a patch keeps its own level. The inside checks
        // also stop patch - 1 from wrapping onto the previous row's last patch.
        auto edge = [&](bool inside, std::uint32_t neighbour) {
            return inside ? std::max(draw.level, levels_[neighbour]) : draw.level;
        };
        draw.edges = {edge(c > 0, patch - 1), edge(c + 1 < kPatchesPerSide, patch + 1),
                      edge(r > 0, patch - kPatchesPerSide),
                      edge(r + 1 < kPatchesPerSide, patch + kPatchesPerSide)};
        out.draws.push_back(draw);
        out.vertices += level_vertices(draw.level);
        // Six indices per quad, and level_quads(level)² quads.
        out.indices += std::uint64_t{6} * level_quads(draw.level) * level_quads(draw.level);
    }
    // Nearest first: the depth test then spares the lawn's fragment work
    // behind the first hill.
    std::sort(out.draws.begin(), out.draws.end(), [this](const PatchDraw& a, const PatchDraw& b) {
        // distances_ holds this call's distances, filled in the first loop.
        return distances_[a.patch] < distances_[b.patch];
    });
}

}  // namespace qnr::client
